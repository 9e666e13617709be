// Where "记住密码" keeps the password: the desktop keyring (through
// QtKeychain) when one answers. The login falls back to the settings file
// (owner-only) when the vault does not take the password.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace smevo::ui {

class PasswordVault {
public:
  virtual ~PasswordVault() = default;
  // The kept password of an account; nullopt when none or no keyring answers.
  virtual std::optional<std::string> Read(const std::string& account) = 0;
  // Keeps the password; true when the keyring took it.
  virtual bool Write(const std::string& account, const std::string& password) = 0;
  // Forgets the account's password (nothing happens when there is none).
  virtual void Remove(const std::string& account) = 0;
};

// A vault that keeps nothing (no keyring on this machine).
class NoVault : public PasswordVault {
public:
  std::optional<std::string> Read(const std::string&) override { return std::nullopt; }
  bool Write(const std::string&, const std::string&) override { return false; }
  void Remove(const std::string&) override {}
};

// The desktop keyring when the program was built with QtKeychain and the
// environment does not set SMEVO_NO_KEYRING; otherwise a NoVault.
std::unique_ptr<PasswordVault> MakeDesktopVault();

// The vault the login uses (the desktop one unless another was installed).
PasswordVault& CurrentVault();
// Installs a vault (tests); nullptr restores the desktop one. The caller
// keeps ownership.
void InstallVault(PasswordVault* vault);

} // namespace smevo::ui
