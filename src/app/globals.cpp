/*
 * Defines the process-wide settings and state that threads share, each held in a Shared holder or
 * a std::atomic, with defaults that ResetGlobals restores. InitializeProcess has to run first. It
 * resolves the home directory, creates the settings file object, makes the home's subdirectories,
 * and calls LoadSettings to copy values from the settings file into the globals. Until then, Ini
 * throws. FormBaseUrl and OtoEndpoint derive gateway addresses from the loaded URL settings.
 */
#include "app/globals.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/error.h"

namespace smevo {

// Set by InitializeProcess from ResolveAppDir, so it ends in '/', and paths are built by plain
// concatenation such as AppDir + "LOG/".
Shared<std::string> AppDir;
Shared<std::shared_ptr<IniFile>> IniFilePtr;
Shared<std::string> ConnectionString;
Shared<std::string> GatewayUrl;
Shared<std::string> LoginName;
Shared<std::string> LoginPassword;
std::atomic<int> SavePassword{0};
Shared<AccountLimitsT> AccountLimits;
Shared<std::string> UserSeparator{";"};
Shared<std::string> Balance;
Shared<std::string> Signature;
Shared<std::string> SignaturePosition;
std::atomic<int> TimedScanMinutes{1};
std::atomic<int> ReceivePollMinutes{3};
std::atomic<int> AutoReceive{0};
std::atomic<int> AutoReply{0};
Shared<std::string> AutoReplyText{kDefaultAutoReplyText};
std::atomic<int> BridgePollSeconds{3};
std::atomic<int> AutoBridge{0};
Shared<std::string> BridgeSql;
Shared<std::string> BridgeReplyTable;
std::atomic<bool> LoggedIn{false};
std::atomic<bool> BridgeStarted{false};
std::atomic<bool> TitleSortAscending{false};
Shared<std::string> GatewayNamespace{kDefaultNamespace};
Shared<std::string> GatewayFormUrl;
std::atomic<int> GatewayConnectTimeout{kDefaultConnectTimeout};
std::atomic<int> GatewayTimeout{kDefaultTimeout};
Shared<std::string> OtoUrl;

// Throws IoError until InitializeProcess has installed the settings file object.
IniFile& Ini() {
  auto ini = IniFilePtr.Get();
  if (!ini) throw IoError("设置文件尚未打开");
  return *ini; // the holder keeps the object alive for the process
}

std::string ExecutablePath(const char* argv0) {
  std::error_code ec;
  // /proc/self/exe gives the running executable's real path however it was started. argv0 is the
  // fallback, and it may be relative or a bare name.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0 ? argv0 : "") : self.string();
}

bool IsPortableDirectory(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dir) / "MESSENGER.INI", ec);
}

std::string ResolveAppDir(const std::string& executablePath,
                          const std::function<bool(const std::string&)>& isPortable) {
  std::string dir;
  // A non-empty SMEVO_HOME wins over every other choice, including a portable executable folder.
  if (const char* home = std::getenv("SMEVO_HOME"); home && *home) {
    dir = home;
  } else {
    std::filesystem::path p(executablePath);
    std::error_code ec;
    auto abs = std::filesystem::absolute(p, ec);
    // A relative executable path is made absolute against the current directory; if that fails,
    // the path is used as given.
    std::string exeDir = (ec ? p : abs).parent_path().string();
    // The executable's folder only when the operator chose it: a settings
    // file already there. Otherwise the operator's data directory, so an
    // installed program writes nothing beside itself.
    if (isPortable(exeDir)) {
      dir = exeDir;
    } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
      dir = std::string(data) + "/smevo";
    } else if (const char* user = std::getenv("HOME"); user && *user) {
      dir = std::string(user) + "/.local/share/smevo";
    } else if (const passwd* account = ::getpwuid(::getuid());
               account && account->pw_dir && *account->pw_dir) {
      dir = std::string(account->pw_dir) + "/.local/share/smevo";
    } else {
      dir = exeDir; // no home directory known at all
    }
  }
  // Trailing slashes are trimmed and exactly one is added: "/opt/app//" becomes "/opt/app/", "/"
  // stays "/", and an empty directory becomes "./".
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  if (dir.empty()) dir = ".";
  if (dir != "/") dir += '/';
  return dir;
}

// AppDir, IniFilePtr and ConnectionString are left as they are; every other global goes back to
// the default its definition gives.
void ResetGlobals() {
  GatewayUrl = std::string();
  LoginName = std::string();
  LoginPassword = std::string();
  SavePassword = 0;
  AccountLimits = AccountLimitsT{};
  UserSeparator = std::string(";");
  Balance = std::string();
  Signature = std::string();
  SignaturePosition = std::string();
  TimedScanMinutes = 1;
  ReceivePollMinutes = 3;
  AutoReceive = 0;
  AutoReply = 0;
  AutoReplyText = std::string(kDefaultAutoReplyText);
  BridgePollSeconds = 3;
  AutoBridge = 0;
  BridgeSql = std::string();
  BridgeReplyTable = std::string();
  LoggedIn = false;
  BridgeStarted = false;
  TitleSortAscending = false;
  GatewayNamespace = std::string(kDefaultNamespace);
  GatewayFormUrl = std::string();
  GatewayConnectTimeout = kDefaultConnectTimeout;
  GatewayTimeout = kDefaultTimeout;
  OtoUrl = std::string();
}

void LoadSettings() {
  IniFile& ini = Ini();
  using namespace ini;
  // Each value takes the given default when the settings file lacks that key.
  GatewayUrl = ini.ReadString(kUrlSection, kUrl, "");
  Signature = ini.ReadString(kSignatureSection, kSignature, "");
  TimedScanMinutes = ini.ReadInteger(kTimedScanSection, kTimedScan, 1);
  ReceivePollMinutes = ini.ReadInteger(kReceiveSection, kReceivePoll, 3);
  AutoReceive = ini.ReadInteger(kReceiveSection, kAutoReceive, 0);
  AutoReply = ini.ReadInteger(kReceiveSection, kAutoReply, 0);
  AutoReplyText = ini.ReadString(kReceiveSection, kAutoReplyText, kDefaultAutoReplyText);
  BridgePollSeconds = ini.ReadInteger(kBridgeSection, kBridgePoll, 3);
  AutoBridge = ini.ReadInteger(kBridgeSection, kAutoBridge, 0);
  BridgeSql = ini.ReadString(kBridgeSection, kBridgeSql, "");
  BridgeReplyTable = ini.ReadString(kBridgeSection, kBridgeReplyTable, "");
  LoginName = ini.ReadString(kUserSection, kUserName, "");
  LoginPassword = ini.ReadString(kUserSection, kPassword, "");
  SavePassword = ini.ReadInteger(kUserSection, kSavePassword, 0);
  // Settings of the gateway deployment.
  GatewayNamespace = ini.ReadString(kUrlSection, kNamespace, kDefaultNamespace);
  GatewayFormUrl = ini.ReadString(kUrlSection, kFormUrl, "");
  GatewayConnectTimeout = ini.ReadInteger(kUrlSection, kConnectTimeout, kDefaultConnectTimeout);
  GatewayTimeout = ini.ReadInteger(kUrlSection, kTimeout, kDefaultTimeout);
  OtoUrl = ini.ReadString(kUrlSection, kOtoUrl, "");
}

void InitializeProcess(const std::string& executablePath) {
  std::string dir = ResolveAppDir(executablePath);
  AppDir = dir;
  IniFilePtr = std::make_shared<IniFile>(dir + "MESSENGER.INI");
  // A home made here is the operator's alone (it keeps the settings, the
  // store and a log that names numbers and texts); an existing directory,
  // such as the one the program is installed in, keeps its permissions.
  std::error_code ec;
  // create_directories makes missing parents with the usual mode; only the home directory itself
  // is set to 0700.
  if (!std::filesystem::exists(dir, ec) && std::filesystem::create_directories(dir, ec))
    ::chmod(dir.c_str(), 0700);
  // The home's directories are the operator's alone: the store, the day log
  // and the backups hold numbers and texts. Made 0700 from the start (never
  // readable by others in between); existing ones are brought to 0700 too. A
  // failure shows later, where the directory is used.
  for (const char* name : {"LOG", "UPDATE", "BACKUP", "DATA", "HELP"}) {
    const std::string sub = dir + name;
    // Any other mkdir failure, such as a home that could not be created, is ignored here.
    if (::mkdir(sub.c_str(), 0700) != 0 && errno == EEXIST) ::chmod(sub.c_str(), 0700);
  }
  ConnectionString = dir + "DATA/MESSENGER.DB";
  // Settings are read last, once the settings file object and the directories exist.
  LoadSettings();
}

std::string FormBaseUrl() {
  std::string configured = GatewayFormUrl.Get();
  if (!configured.empty()) {
    while (!configured.empty() && configured.back() == '/')
      configured.pop_back();
    return configured;
  }
  std::string url = GatewayUrl.Get();
  auto schemeEnd = url.find("://");
  std::string scheme = schemeEnd == std::string::npos ? "http" : url.substr(0, schemeEnd);
  std::string rest = schemeEnd == std::string::npos ? url : url.substr(schemeEnd + 3);
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  // Everything up to the last '@' is user information and is dropped.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  // The bracket is checked before the colon, so the colons inside an IPv6 literal are not taken as
  // a port: "[::1]:9000" gives "[::1]". Without a closing ']', find returns npos, npos + 1 wraps
  // to 0, and the host comes out empty.
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1); // IPv6 literal
  } else if (auto colon = host.rfind(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  // An empty or hostless gateway URL yields an empty string rather than a malformed address.
  if (host.empty()) return {};
  return scheme + "://" + host + ":8080";
}

std::string OtoEndpoint() {
  std::string url = OtoUrl.Get();
  // The configured OtoUrl is used when set; otherwise the gateway URL is.
  return url.empty() ? GatewayUrl.Get() : url;
}

} // namespace smevo
