/*
 * Checks typed credentials and applies a successful login. The two Check functions return the
 * first refusal in field order, so the focus goes to the earliest bad field. LoginAndApply writes
 * the account, the password choice and the limits only after a "0" reply. KeepPasswordInStep later
 * reads the same settings to find where a remembered password lives.
 */
#include "services/session.h"

#include <charconv>

#include "app/error.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/utils.h"

namespace smevo {

// A leading '+' is skipped because from_chars rejects it, while '-' is parsed. The whole text must
// be used: "12a" stops at 'a' and " 12" fails, since from_chars skips no whitespace. "+70" with
// minimum 1 gives 70, and "0" with minimum 1 is refused.
int ParseLimit(const std::string& text, int minimum) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, value);
  if (text.empty() || ec != std::errc() || p != last) throw FormatError("“" + text + "”不是有效的整数");
  // A limit the counting and checks cannot work with (a zero or negative
  // count, a part too short for its own numbering) makes the reply as
  // unreadable as one that is not a number.
  if (value < minimum)
    throw FormatError("服务器返回的限额“" + text + "”无效（至少应为" + std::to_string(minimum) + "）");
  return value;
}

namespace {

// "…中的字符“X”无法使用…" for the first character GBK cannot carry.
std::optional<std::string> UncarriableCharText(const std::string& text, const char* fieldName,
                                               const char* ending) {
  std::string bad = FirstNonGbkChar(text);
  if (bad.empty()) return std::nullopt;
  return std::string(fieldName) + "中的字符“" + bad + "”无法使用" + ending;
}

} // namespace

// Emptiness is checked before the code page, and the account before the password, so an empty
// account is reported even when the password is also bad.
std::optional<CredentialRefusal> CheckLoginInput(const std::string& account, const std::string& password) {
  using enum CredentialField;
  if (account.empty()) return CredentialRefusal{Account, "您没有填写用户帐号，请重新填写！"};
  if (auto text = UncarriableCharText(account, "用户帐号", "，请重新填写！"))
    return CredentialRefusal{Account, *text};
  if (password.empty()) return CredentialRefusal{Password, "您没有填写用户密码，请重新填写！"};
  if (auto text = UncarriableCharText(password, "用户密码", "，请重新填写！"))
    return CredentialRefusal{Password, *text};
  return std::nullopt;
}

// A mismatched confirmation sends the focus to NewPassword, not ConfirmPassword, and it is checked
// last.
std::optional<CredentialRefusal> CheckPasswordChange(const std::string& oldPassword,
                                                     const std::string& newPassword,
                                                     const std::string* confirmation) {
  using enum CredentialField;
  if (oldPassword.empty()) return CredentialRefusal{OldPassword, "错误，你没有输入旧企业密码!"};
  if (auto text = UncarriableCharText(oldPassword, "错误，旧企业密码", "!"))
    return CredentialRefusal{OldPassword, *text};
  if (newPassword.empty()) return CredentialRefusal{NewPassword, "错误，你没有输入新企业密码!"};
  if (HasXmlSpecialChars(newPassword))
    return CredentialRefusal{NewPassword, "错误，新企业密码不能包含\"<,>,&\"等特殊字符!"};
  if (auto text = UncarriableCharText(newPassword, "错误，新企业密码", "!"))
    return CredentialRefusal{NewPassword, *text};
  if (confirmation && *confirmation != newPassword)
    return CredentialRefusal{NewPassword, "错误，密码不一致!"};
  return std::nullopt;
}

RememberedPassword KeepPasswordInStep(const std::string& account, const std::string& newPassword,
                                      const SecretStore& secrets) {
  LoginPassword = newPassword;
  IniFile& ini = Ini();
  if (ini.ReadInteger(ini::kUserSection, ini::kSavePassword, 0) != 1)
    return RememberedPassword::NotRemembered;
  const bool inSettings = !ini.ReadString(ini::kUserSection, ini::kPassword, "").empty();
  // With saving on, an entry that is not empty is overwritten in the settings. An empty entry goes
  // to the keyring, giving InKeyring. Without a keyring the result is KeyringUnreachable and the
  // settings are not touched. A keyring that refuses falls through to the settings.
  if (!inSettings && secrets && secrets(account, newPassword)) return RememberedPassword::InKeyring;
  if (!inSettings && !secrets) return RememberedPassword::KeyringUnreachable;
  // Kept in the settings, or a keyring that no longer answers: the settings
  // (owner-only) hold it, as the login does when no keyring takes it.
  ini.WriteString(ini::kUserSection, ini::kPassword, newPassword);
  return RememberedPassword::InSettings;
}

// A refusal returns before any global or setting changes. The name and password are written before
// the limits are parsed, so a bad limit throws after those writes.
TSendAuthUserRsp LoginAndApply(const std::string& account, const std::string& password,
                               std::optional<bool> rememberPassword, const SecretStore& secrets) {
  TSendAuthUserRsp rsp = SendAuthUser(account, password);
  if (rsp.StatusCode != "0") return rsp;

  IniFile& ini = Ini();
  LoginName = account;
  ini.WriteString(ini::kUserSection, ini::kUserName, account);
  LoginPassword = password;
  if (!rememberPassword.has_value()) {
    // The remembered password stays as it is.
  } else if (*rememberPassword) {
    // When the keyring takes the password, the settings entry is blanked, so it is held in one
    // place only. An empty entry with the save flag at 1 is what KeepPasswordInStep reads as
    // keyring storage.
    bool inKeyring = secrets && secrets(account, password);
    ini.WriteString(ini::kUserSection, ini::kPassword, inKeyring ? std::string() : password);
    ini.WriteInteger(ini::kUserSection, ini::kSavePassword, 1);
  } else {
    if (secrets) secrets(account, std::string());
    ini.WriteString(ini::kUserSection, ini::kPassword, "");
    ini.WriteInteger(ini::kUserSection, ini::kSavePassword, 0);
  }
  // The limits are parsed into a local and assigned together, so a FormatError from any of the
  // three leaves AccountLimits unchanged.
  AccountLimitsT limits;
  limits.MaxSMSlength = ParseLimit(rsp.MaxSMSlength, 1);
  limits.UnitSMSlength = ParseLimit(rsp.UnitSMSlength, kMinUnitSmsLength);
  limits.MaxUserCount = ParseLimit(rsp.MaxUserCount, 1);
  AccountLimits = limits;
  Balance = rsp.SMSCount;
  UserSeparator = rsp.UserSepartor;
  return rsp;
}

} // namespace smevo
