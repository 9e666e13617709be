#include "services/session.h"

#include <charconv>

#include "app/error.h"
#include "app/globals.h"

namespace smevo {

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
    bool inKeyring = secrets && secrets(account, password);
    ini.WriteString(ini::kUserSection, ini::kPassword, inKeyring ? std::string() : password);
    ini.WriteInteger(ini::kUserSection, ini::kSavePassword, 1);
  } else {
    if (secrets) secrets(account, std::string());
    ini.WriteString(ini::kUserSection, ini::kPassword, "");
    ini.WriteInteger(ini::kUserSection, ini::kSavePassword, 0);
  }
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
