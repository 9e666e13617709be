// Logging in to the gateway and taking over the account's values: shared by
// the login dialog and the command-line client.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gateway/gateway.h"

namespace smevo {

// Keeps or forgets the remembered password somewhere safer than the settings
// file (the desktop keyring). Called with the password to keep it, or with an
// empty text to forget it; returns true when the keyring took the request.
using SecretStore = std::function<bool(const std::string& account, const std::string& password)>;

// The shortest part length the counting rules work with: a part of a long
// message gives 3 characters to its numbering.
inline constexpr int kMinUnitSmsLength = 4;

// A limit of the login reply as a decimal integer of at least `minimum`;
// FormatError otherwise.
int ParseLimit(const std::string& text, int minimum);

// The fields of the login and the password change, for returning the focus.
enum class CredentialField { Account, Password, OldPassword, NewPassword, ConfirmPassword };

// Why typed credentials are refused before anything is sent (the text of a
// "警告" box, and the field that gets the focus back).
struct CredentialRefusal {
  CredentialField field;
  std::string text;
};

// The login's checks on the trimmed account and password: both filled in,
// and every character one the gateway's code page (GBK) can carry.
std::optional<CredentialRefusal> CheckLoginInput(const std::string& account, const std::string& password);

// The password change's checks on the trimmed fields: old and new filled
// in, every character one GBK can carry, no "<", ">" or "&" in the new
// password (the request carries it as XML text), and the confirmation equal
// to the new one (not checked when `confirmation` is null: the command line
// has no confirmation field).
std::optional<CredentialRefusal> CheckPasswordChange(const std::string& oldPassword,
                                                     const std::string& newPassword,
                                                     const std::string* confirmation);

// Sends the login and, when the gateway answers "0", takes over the account:
// LoginName (and G_USERNAME), LoginPassword, the remembered password
// (G_PASSWORD/G_ISSAVE, or the keyring through secrets; left as it is when
// rememberPassword is empty), the three limits, Balance and UserSeparator. A refusal changes nothing and is
// returned as is. Throws FormatError when a limit is not a decimal integer (settings already written stay
// written) and IoError/ConvertError when the settings file cannot be written.
TSendAuthUserRsp LoginAndApply(const std::string& account, const std::string& password,
                               std::optional<bool> rememberPassword, const SecretStore& secrets = {});

// Where a remembered password went after a successful password change.
enum class RememberedPassword {
  NotRemembered,     // "记住密码" is off: nothing to keep in step
  InSettings,        // G_PASSWORD now holds the new password
  InKeyring,         // the keyring now holds the new password
  KeyringUnreachable // it is kept in a keyring this program cannot reach (the
                     // command line has none): the old one stays there
};

// After the gateway accepted a new password: the session's LoginPassword
// becomes the new one and, when the account's password is remembered (in the
// keyring through `secrets`, or in the settings), the remembered one is
// replaced too, so that the next login with it succeeds. Throws IoError or
// ConvertError when the settings file cannot be written.
RememberedPassword KeepPasswordInStep(const std::string& account, const std::string& newPassword,
                                      const SecretStore& secrets = {});

} // namespace smevo
