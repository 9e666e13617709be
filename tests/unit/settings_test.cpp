/*
 * Checks that settings come from MESSENGER.INI in the app directory: the defaults when it is
 * absent, GBK decoding, strict integer parsing, and writes that keep untouched lines. It also
 * checks how the app directory is chosen from SMEVO_HOME, a portable folder, XDG_DATA_HOME or
 * HOME, and how the form endpoint is derived from the gateway URL. Each test starts with a
 * TempHome, and the settings globals and Ini() then read from that directory. ScopedEnv restores
 * each environment variable it changes when the scope ends.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "app/error.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "test_support.h"

namespace smevo {
namespace {

using test::TempHome;

// With no settings file, the standard folders are created but no MESSENGER.INI is written.
TEST(Settings, NoFileGivesEveryDefaultAndCreatesNothing) {
  TempHome home;
  EXPECT_EQ(GatewayUrl.Get(), "");
  EXPECT_EQ(LoginName.Get(), "");
  EXPECT_EQ(LoginPassword.Get(), "");
  EXPECT_EQ(SavePassword, 0);
  EXPECT_EQ(TimedScanMinutes, 1);
  EXPECT_EQ(ReceivePollMinutes, 3);
  EXPECT_EQ(BridgePollSeconds, 3);
  EXPECT_EQ(AutoReplyText.Get(), "[信息已收到]");
  EXPECT_EQ(AutoReceive + AutoReply + AutoBridge, 0);
  // Default account limits are 70, 70 and 100.
  EXPECT_EQ(AccountLimits.Get(), (AccountLimitsT{70, 70, 100}));
  EXPECT_EQ(UserSeparator.Get(), ";");
  // The settings file is absent or empty.
  EXPECT_FALSE(test::ReadFileBytes(home.Dir() + "MESSENGER.INI").size());
  for (const char* dir : {"LOG", "UPDATE", "BACKUP", "DATA", "HELP"}) {
    struct stat st {};
    ASSERT_EQ(::stat((home.Dir() + dir).c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
  }
  // The database path is derived from the app directory.
  EXPECT_EQ(ConnectionString.Get(), home.Dir() + "DATA/MESSENGER.DB");
}

TEST(Settings, ReadsGbkFileSectionsAndFallsBackOnBadIntegers) {
  TempHome home;
  // Scan interval section missing; receiver section present with a non-integer switch.
  std::string ini = "[MESSENGER_URL]\r\nG_URL=http://gw.example/sms\r\n"
                    "[MESSENGER_JSDX]\r\nTime_JSDX=7\r\nAUTO_JSDX=yes\r\nAUTO_HFDX=1\r\n"
                    "MSG_HFDX=" +
                    Utf8ToGbk("谢谢，已收到") +
                    "\r\n"
                    "[MESSENGER_GRQM]\r\nG_GRQM=" +
                    Utf8ToGbk("【张记】") +
                    "\r\n"
                    "[USER_INFO]\r\nG_USERNAME=" +
                    Utf8ToGbk("企业甲") + "\r\nG_ISSAVE=1\r\n";
  home.WriteFile("MESSENGER.INI", ini);
  LoadSettings();
  EXPECT_EQ(GatewayUrl.Get(), "http://gw.example/sms");
  // The scan section is missing, so its default of 1 applies.
  EXPECT_EQ(TimedScanMinutes, 1);
  EXPECT_EQ(ReceivePollMinutes, 7);
  // "yes" is not an integer, so AutoReceive keeps its default of 0.
  EXPECT_EQ(AutoReceive, 0);
  EXPECT_EQ(AutoReply, 1);
  EXPECT_EQ(AutoReplyText.Get(), "谢谢，已收到");
  EXPECT_EQ(Signature.Get(), "【张记】");
  EXPECT_EQ(LoginName.Get(), "企业甲");
  EXPECT_EQ(SavePassword, 1);
}

TEST(Settings, TimedScanUsesItsOwnSectionNamedLikeTheKey) {
  TempHome home;
  // The scan interval is read from the section [Time_DSDX]. The same key under [MESSENGER_JSDX] is
  // ignored, so the result is 4, not 9.
  home.WriteFile("MESSENGER.INI", "[MESSENGER_JSDX]\nTime_DSDX=9\n[Time_DSDX]\nTime_DSDX=4\n");
  LoadSettings();
  EXPECT_EQ(TimedScanMinutes, 4);
}

// Parsing accepts optional blanks around an optional '-' and decimal digits. A '+', a fraction,
// trailing letters, hex, a space after '-' and 99999999999 (above INT_MAX) all fall back to 42.
TEST(Settings, IntegerTable) {
  TempHome home;
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"12", 12},  {"-3", -3}, {"+5", 42},   {" 8 ", 8},          {"yes", 42}, {"", 42},
               {"1.5", 42}, {"7x", 42}, {"0x10", 42}, {"99999999999", 42}, {"- 3", 42}};
  for (const auto& c : cases) {
    home.WriteFile("MESSENGER.INI", std::string("[S]\nK=") + c.text + "\n");
    EXPECT_EQ(Ini().ReadInteger("S", "K", 42), c.expected) << '"' << c.text << '"';
  }
}

TEST(Settings, WritesKeepOtherLinesGbkAndOwnerOnly) {
  TempHome home;
  home.WriteFile("MESSENGER.INI",
                 "; comment kept\r\n[MESSENGER_URL]\r\nG_URL=http://x/\r\n\r\n[Other]\r\nA=1\r\n");
  // USER_INFO does not exist yet, so it is added. G_URL is replaced in place, and B is appended to
  // [Other] after A.
  Ini().WriteString("USER_INFO", "G_USERNAME", "企业乙");
  Ini().WriteInteger("USER_INFO", "G_ISSAVE", 1);
  Ini().WriteString("MESSENGER_URL", "G_URL", "http://y/");
  Ini().WriteString("Other", "B", "二");
  std::string bytes = home.ReadFile("MESSENGER.INI");
  EXPECT_NE(bytes.find("; comment kept"), std::string::npos);
  EXPECT_NE(bytes.find("G_USERNAME=" + Utf8ToGbk("企业乙") + "\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[Other]\r\nA=1\r\nB=" + Utf8ToGbk("二") + "\r\n"), std::string::npos);
  // The old URL is gone, not kept beside the new one.
  EXPECT_EQ(bytes.find("http://x/"), std::string::npos);
  EXPECT_EQ(Ini().ReadString("MESSENGER_URL", "G_URL", ""), "http://y/");
  EXPECT_EQ(Ini().ReadString("user_info", "g_username", ""), "企业乙"); // names ignore case
  struct stat st {};
  ASSERT_EQ(::stat((home.Dir() + "MESSENGER.INI").c_str(), &st), 0);
  // The file is readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // No temporary file is left behind.
  EXPECT_FALSE(test::ReadFileBytes(home.Dir() + "MESSENGER.INI.tmp").size());
}

TEST(Settings, GbkValueRoundTripsByteForByte) {
  TempHome home;
  const std::string value = "【签名】测试，ABC";
  Ini().WriteString("MESSENGER_GRQM", "G_GRQM", value);
  EXPECT_EQ(Ini().ReadString("MESSENGER_GRQM", "G_GRQM", ""), value);
  EXPECT_NE(home.ReadFile("MESSENGER.INI").find("G_GRQM=" + Utf8ToGbk(value)), std::string::npos);
  // The emoji has no GBK form and is refused with ConvertError.
  EXPECT_THROW(Ini().WriteString("MESSENGER_GRQM", "G_GRQM", "\xF0\x9F\x98\x80"), ConvertError);
  // A CRLF in the value would inject a second key line, so it is refused with FormatError.
  EXPECT_THROW(Ini().WriteString("MESSENGER_GRQM", "G_GRQM", "first\r\nTime_DSDX=0"), FormatError);
  EXPECT_EQ(Ini().ReadString("MESSENGER_GRQM", "G_GRQM", ""), value); // refused writes changed nothing
  // The injected key was never written.
  EXPECT_EQ(Ini().ReadString("MESSENGER_GRQM", "Time_DSDX", "none"), "none");
}

// The desktop program and the command-line client write the same file: two
// writers with their own IniFile (as two processes have) must never lose
// each other's keys, nor the lines neither of them touches.
TEST(Settings, ParallelWritersOfOneFileLoseNoKey) {
  // Four threads, each with its own IniFile, write a distinct key 50 times. After every write,
  // each thread checks that the untouched G_URL line survived.
  TempHome home;
  home.WriteFile("MESSENGER.INI", "[MESSENGER_URL]\r\nG_URL=http://gw/\r\n");
  const std::string path = home.Dir() + "MESSENGER.INI";
  constexpr int kWriters = 4, kRounds = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      IniFile ini(path);
      for (int i = 1; i <= kRounds; ++i) {
        try {
          ini.WriteInteger("USER_INFO", "K" + std::to_string(w), i);
          if (ini.ReadString("MESSENGER_URL", "G_URL", "") != "http://gw/") ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  for (auto& t : writers)
    t.join();
  EXPECT_EQ(failures, 0);
  IniFile fresh(path);
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(fresh.ReadInteger("USER_INFO", "K" + std::to_string(w), -1), kRounds) << w;
  EXPECT_EQ(fresh.ReadString("MESSENGER_URL", "G_URL", ""), "http://gw/");
  // Only the settings file, its lock file and TempHome's folders may remain.
  for (const auto& entry : std::filesystem::directory_iterator(home.Dir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "MESSENGER.INI" || name == "MESSENGER.INI.lock" || entry.is_directory()) << name;
  }
}

TEST(Settings, WritingAnUnchangedValueLeavesTheFileAlone) {
  TempHome home;
  Ini().WriteString("USER_INFO", "G_USERNAME", "甲");
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat((home.Dir() + "MESSENGER.INI").c_str(), &before), 0);
  // Rewriting the same value keeps the inode, which shows the file was not replaced.
  Ini().WriteString("USER_INFO", "G_USERNAME", "甲");
  ASSERT_EQ(::stat((home.Dir() + "MESSENGER.INI").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // A change replaces the file, so the inode differs.
  Ini().WriteString("USER_INFO", "G_USERNAME", "乙");
  ASSERT_EQ(::stat((home.Dir() + "MESSENGER.INI").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  // A change made by another writer is seen by the next read.
  IniFile(home.Dir() + "MESSENGER.INI").WriteString("USER_INFO", "G_USERNAME", "丙丙");
  EXPECT_EQ(Ini().ReadString("USER_INFO", "G_USERNAME", ""), "丙丙");
}

TEST(Settings, UnwritableFileIsAnError) {
  TempHome home;
  // The parent folder does not exist, so the write raises IoError.
  auto ini = IniFile(home.Dir() + "missing-dir/MESSENGER.INI");
  EXPECT_THROW(ini.WriteString("A", "B", "C"), IoError);
}

TEST(AppDirTest, ExecutablePathIsTheRunningProgramWhateverArgv0Says) {
  // The argument is ignored: the result is the absolute path of the running test binary.
  std::string path = ExecutablePath("smevo-cli");
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "smevo_unit_tests");
}

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a std::string because setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Not copyable, so each variable is restored exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  // Not copied: the caller's string must outlive the scope. String literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// SMEVO_HOME wins over everything else, with repeated trailing slashes reduced to one. Next comes
// a portable program folder, then an absolute XDG_DATA_HOME, then HOME/.local/share. Results end
// in '/' and "/" stays "/".
TEST(AppDirTest, PortableFolderElseDataHomeAndSmevoHomeAlwaysWins) {
  // /opt/portable holds a MESSENGER.INI; /usr/bin does not.
  auto portable = [](const std::string& dir) { return dir == "/opt/portable"; };
  struct Case {
    const char* smevoHome;
    const char* xdgDataHome;
    const char* home;
    const char* executable;
    std::string expected;
  } cases[] = {
      {nullptr, "/home/op/.data", "/home/op", "/usr/bin/smevo", "/home/op/.data/smevo/"},
      {nullptr, nullptr, "/home/op", "/usr/bin/smevo-cli", "/home/op/.local/share/smevo/"},
      // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
      {nullptr, "data", "/home/op", "/usr/bin/smevo", "/home/op/.local/share/smevo/"},
      {nullptr, "/home/op/.data", "/home/op", "/opt/portable/smevo", "/opt/portable/"},
      {"/srv/smevo", "/home/op/.data", "/home/op", "/opt/portable/smevo", "/srv/smevo/"},
      {"/srv/smevo//", nullptr, "/home/op", "/usr/bin/smevo", "/srv/smevo/"},
      {"/", nullptr, "/home/op", "/usr/bin/smevo", "/"},
  };
  for (const Case& c : cases) {
    ScopedEnv smevoHome("SMEVO_HOME", c.smevoHome);
    ScopedEnv data("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(ResolveAppDir(c.executable, portable), c.expected) << c.executable;
  }
}

TEST(AppDirTest, OnlyASettingsFileBesideTheProgramMakesItPortable) {
  TempHome scratch;
  const std::string dir = scratch.Dir() + "bin";
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(IsPortableDirectory(dir));
  // A directory named MESSENGER.INI does not count; only a settings file makes the folder
  // portable.
  std::filesystem::create_directories(dir + "/MESSENGER.INI"); // a folder of that name is not one
  EXPECT_FALSE(IsPortableDirectory(dir));
  std::filesystem::remove(dir + "/MESSENGER.INI");
  std::ofstream(dir + "/MESSENGER.INI") << "[MESSENGER_URL]\r\n";
  EXPECT_TRUE(IsPortableDirectory(dir));

  ScopedEnv smevoHome("SMEVO_HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", "/home/op/.data");
  // The one-argument overload checks the real folder for the file.
  EXPECT_EQ(ResolveAppDir(dir + "/smevo"), dir + "/");
  // Without a settings file beside the program, the XDG data folder is used.
  EXPECT_EQ(ResolveAppDir(scratch.Dir() + "elsewhere/smevo"), "/home/op/.data/smevo/");
}

TEST(Settings, FormAndRpcEndpointsDeriveFromGatewayUrl) {
  TempHome home;
  GatewayUrl = std::string("https://user@gw.example.com:8443/vlimserver/services/SMS?wsdl");
  // The user info and path are dropped and the port becomes 8080, whatever port the gateway uses.
  EXPECT_EQ(FormBaseUrl(), "https://gw.example.com:8080");
  EXPECT_EQ(OtoEndpoint(), GatewayUrl.Get());
  GatewayUrl = std::string("http://[::1]:9000/x");
  // IPv6 brackets are kept.
  EXPECT_EQ(FormBaseUrl(), "http://[::1]:8080");
  GatewayFormUrl = std::string("http://127.0.0.1:4567/");
  // An explicit form URL wins, without its trailing slash.
  EXPECT_EQ(FormBaseUrl(), "http://127.0.0.1:4567");
  GatewayUrl = std::string();
  GatewayFormUrl = std::string();
  // With both URLs empty there is no form endpoint.
  EXPECT_EQ(FormBaseUrl(), "");
}

TEST(Settings, SharedTextIsReplacedWholeWhileWorkersRead) {
  TempHome home;
  const std::string a(1000, 'a'), b(1000, 'b');
  Balance = a;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // The reader counts any value that is neither all 'a' nor all 'b', which would be a mix of two
  // assignments.
  std::thread reader([&] {
    while (!stop) {
      std::string v = Balance.Get();
      if (v != a && v != b) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i)
    Balance = (i % 2) ? a : b;
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace smevo
