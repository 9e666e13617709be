#include "ui/settings/password_vault.h"

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "ui/common/ui_text.h"

#ifdef SMEVO_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace smevo::ui {

namespace {

#ifdef SMEVO_HAVE_KEYCHAIN
constexpr const char* kService = "Smevo";
// A keyring that does not answer within this time counts as absent.
constexpr int kKeyringWaitMs = 5000;

// Starts the job and waits for it in a local event loop. A job that outlives
// the wait deletes itself later; the loop and its captures are gone by then,
// and the connection with them.
bool RunJob(QKeychain::Job* job, const std::function<void(QKeychain::Job*)>& onSuccess = {}) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QEventLoop loop;
  bool ok = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    ok = done->error() == QKeychain::NoError;
    if (ok && onSuccess) onSuccess(done);
    loop.quit();
  });
  QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
  job->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return ok;
}

class KeychainVault : public PasswordVault {
public:
  std::optional<std::string> Read(const std::string& account) override {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf8(kService));
    job->setKey(Q(account));
    QString secret;
    bool ok = RunJob(job, [&secret](QKeychain::Job* done) {
      secret = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    });
    if (!ok) return std::nullopt;
    return U8(secret);
  }

  bool Write(const std::string& account, const std::string& password) override {
    auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(kService));
    job->setKey(Q(account));
    job->setTextData(Q(password));
    return RunJob(job);
  }

  void Remove(const std::string& account) override {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromUtf8(kService));
    job->setKey(Q(account));
    RunJob(job);
  }
};
#endif

PasswordVault* installed = nullptr;

} // namespace

std::unique_ptr<PasswordVault> MakeDesktopVault() {
#ifdef SMEVO_HAVE_KEYCHAIN
  const char* off = std::getenv("SMEVO_NO_KEYRING");
  if (!off || !*off || std::string(off) == "0") return std::make_unique<KeychainVault>();
#endif
  return std::make_unique<NoVault>();
}

PasswordVault& CurrentVault() {
  if (installed) return *installed;
  static std::unique_ptr<PasswordVault> desktop = MakeDesktopVault();
  return *desktop;
}

void InstallVault(PasswordVault* vault) { installed = vault; }

} // namespace smevo::ui
