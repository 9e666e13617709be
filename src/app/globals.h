// The process-wide values: account, limits, balance, settings and flags that
// the windows, the gateway client and the worker threads share. Each is read
// and replaced as a whole (see Shared<T>); nobody keeps a private copy.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/ini.h"
#include "app/shared.h"

namespace smevo {

struct AccountLimitsT {
  int MaxSMSlength = 70;  // longest message text, in characters
  int UnitSMSlength = 70; // characters per SMS part
  int MaxUserCount = 100; // most numbers in one send request
  bool operator==(const AccountLimitsT&) const = default;
};

// Directory of the program (or SMEVO_HOME), always ending in exactly one '/'.
extern Shared<std::string> AppDir;
// The open MESSENGER.INI (null before start-up).
extern Shared<std::shared_ptr<IniFile>> IniFilePtr;
// Path of the local store, DATA/MESSENGER.DB under AppDir.
extern Shared<std::string> ConnectionString;

extern Shared<std::string> GatewayUrl;
extern Shared<std::string> LoginName;
extern Shared<std::string> LoginPassword;
extern std::atomic<int> SavePassword;
extern Shared<AccountLimitsT> AccountLimits;
extern Shared<std::string> UserSeparator;
extern Shared<std::string> Balance;
extern Shared<std::string> Signature;
extern Shared<std::string> SignaturePosition;
extern std::atomic<int> TimedScanMinutes;
extern std::atomic<int> ReceivePollMinutes;
extern std::atomic<int> AutoReceive;
extern std::atomic<int> AutoReply;
extern Shared<std::string> AutoReplyText;
extern std::atomic<int> BridgePollSeconds;
extern std::atomic<int> AutoBridge;
extern Shared<std::string> BridgeSql;
extern Shared<std::string> BridgeReplyTable;
extern std::atomic<bool> LoggedIn;
extern std::atomic<bool> BridgeStarted;
extern std::atomic<bool> TitleSortAscending;

// Settings the gateway deployment decides (section MESSENGER_URL).
extern Shared<std::string> GatewayNamespace;   // G_NAMESPACE
extern Shared<std::string> GatewayFormUrl;     // G_FORMURL (empty: derived from G_URL)
extern std::atomic<int> GatewayConnectTimeout; // G_CONNECT_TIMEOUT, seconds
extern std::atomic<int> GatewayTimeout;        // G_TIMEOUT, seconds
extern Shared<std::string> OtoUrl;             // G_OTOURL (empty: GatewayUrl)

// Section and key names of MESSENGER.INI.
namespace ini {
inline constexpr const char* kUrlSection = "MESSENGER_URL";
inline constexpr const char* kUrl = "G_URL";
inline constexpr const char* kNamespace = "G_NAMESPACE";
inline constexpr const char* kFormUrl = "G_FORMURL";
inline constexpr const char* kConnectTimeout = "G_CONNECT_TIMEOUT";
inline constexpr const char* kTimeout = "G_TIMEOUT";
inline constexpr const char* kOtoUrl = "G_OTOURL";
inline constexpr const char* kSignatureSection = "MESSENGER_GRQM";
inline constexpr const char* kSignature = "G_GRQM";
inline constexpr const char* kTimedScanSection = "Time_DSDX";
inline constexpr const char* kTimedScan = "Time_DSDX";
inline constexpr const char* kReceiveSection = "MESSENGER_JSDX";
inline constexpr const char* kReceivePoll = "Time_JSDX";
inline constexpr const char* kAutoReceive = "AUTO_JSDX";
inline constexpr const char* kAutoReply = "AUTO_HFDX";
inline constexpr const char* kAutoReplyText = "MSG_HFDX";
inline constexpr const char* kBridgeSection = "MESSENGER_DXZX";
inline constexpr const char* kBridgePoll = "Time_DXZX";
inline constexpr const char* kAutoBridge = "AUTO_DXZX";
inline constexpr const char* kBridgeSql = "SQL_DXZX";
inline constexpr const char* kBridgeReplyTable = "TABLE_DXZX";
inline constexpr const char* kUserSection = "USER_INFO";
inline constexpr const char* kUserName = "G_USERNAME";
inline constexpr const char* kPassword = "G_PASSWORD";
inline constexpr const char* kSavePassword = "G_ISSAVE";
} // namespace ini

inline constexpr const char* kDefaultAutoReplyText = "[信息已收到]";
inline constexpr const char* kDefaultNamespace = "http://tempuri.org/vlimserver/";
// Gateway time-outs a person waiting at the window accepts (both settable).
inline constexpr int kDefaultConnectTimeout = 10;
inline constexpr int kDefaultTimeout = 30;

// The open settings file; throws IoError when start-up has not opened one.
IniFile& Ini();

// The running program's own path (/proc/self/exe), or argv0 when that cannot
// be read. A program started through PATH has only its bare name in argv[0].
std::string ExecutablePath(const char* argv0);

// True when `dir` holds a MESSENGER.INI: the operator keeps the program and its
// home together there (portable mode).
bool IsPortableDirectory(const std::string& dir);

// AppDir for an executable path: SMEVO_HOME when set; else the executable's
// directory in portable mode (`isPortable`); else $XDG_DATA_HOME/smevo (an
// absolute XDG_DATA_HOME only), or ~/.local/share/smevo. Always with exactly
// one trailing '/'.
std::string ResolveAppDir(const std::string& executablePath,
                          const std::function<bool(const std::string&)>& isPortable = IsPortableDirectory);

// Start-up steps that need no window: AppDir, the settings file, the working
// directories (failures ignored), the connection string and every setting.
void InitializeProcess(const std::string& executablePath);

// Reads every key of MESSENGER.INI into the process-wide values.
void LoadSettings();

// Resets every process-wide value to its initial state (tests, and start-up).
void ResetGlobals();

// Base URL of the two form endpoints: G_FORMURL, or scheme and host of
// G_URL with port 8080.
std::string FormBaseUrl();
// Endpoint of the remote-procedure interface: G_OTOURL, or GatewayUrl.
std::string OtoEndpoint();

} // namespace smevo
