/*
 * Checks the small helpers of the app layer one by one: separator normalization, mobile number and
 * carrier checks, hex and XML checks, date parsing and formatting, control character escaping,
 * file saving and GUIDs. The day log tests pin the clock and check the line layout, pruning of old
 * files and owner-only permissions. Changes that last for the whole process, such as core dump
 * limits and the instance lock, are made in forked children, which report through their exit codes
 * so the test process itself is left as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core_dumps.h"
#include "app/datetime.h"
#include "app/daylog.h"
#include "app/error.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "app/instance.h"
#include "app/utils.h"
#include "test_support.h"

namespace smevo {
namespace {

TEST(Utils, NormalizeSeparators) {
  EXPECT_EQ(NormalizeSeparators(""), "");
  // The fullwidth comma, the fullwidth semicolon, the space and the ASCII comma each become ';'.
  EXPECT_EQ(NormalizeSeparators("13800000001，13800000002；13800000003 13800000004,13800000005"),
            "13800000001;13800000002;13800000003;13800000004;13800000005");
  // Each separator character is replaced on its own, so a comma followed by a space gives two
  // semicolons.
  EXPECT_EQ(NormalizeSeparators("a, b"), "a;;b");
  EXPECT_EQ(NormalizeSeparators(", ,"), ";;;");
  EXPECT_EQ(NormalizeSeparators("a\tb\r\nc;d、e"), "a\tb\r\nc;d、e"); // other characters stay
}

TEST(Utils, IsMobileNumber) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {{"13812345678", true},
               {"1381234567", false},
               {"138123456789", false},
               {" 13812345678", false},
               {"13812345678 ", false},
               {"1381234567a", false},
               {"", false},
               {"１３８１２３４５６７", false}};
  // Only plain ASCII digits of the exact length pass; surrounding spaces, a letter or fullwidth
  // digits fail.
  for (const auto& c : cases)
    EXPECT_EQ(IsMobileNumber(c.text), c.expected) << c.text;
}

// The carrier tables cross-checked against the blocks written as patterns,
// for every four-digit start (170 is split by its fourth digit).
TEST(Utils, MobileCarrierMatchesTheBlockPatterns) {
  // Each pattern is either a three-digit block followed by any fourth digit, or 170 followed by
  // one of its listed fourth digits, then seven more digits.
  const std::regex mobile(R"(^((13[4-9]|14[78]|15[0-27-9]|165|17[28]|18[2-478]|19[578])\d|170[356])\d{7}$)");
  const std::regex unicom(R"(^((13[0-2]|14[56]|15[56]|16[67]|17[156]|18[56]|196)\d|170[4789])\d{7}$)");
  const std::regex telecom(R"(^((133|149|153|162|17[347]|18[019]|19[0139])\d|170[012])\d{7}$)");
  int counts[3] = {};
  for (int prefix = 0; prefix < 10000; ++prefix) {
    char number[16];
    // For example, prefix 1381 gives "13811234567" and prefix 7 gives "00071234567", always 11
    // characters long.
    std::snprintf(number, sizeof number, "%04d1234567", prefix);
    // The patterns are tried in the order mobile, unicom, telecom, and -1 stands for a start that
    // none of them matches.
    int expected = -1;
    if (std::regex_match(number, mobile))
      expected = 0;
    else if (std::regex_match(number, unicom))
      expected = 1;
    else if (std::regex_match(number, telecom))
      expected = 2;
    if (expected >= 0) ++counts[expected];
    EXPECT_EQ(MobileCarrier(number), expected) << number;
  }
  // Four-digit starts: 25 blocks + 3 of 170; 15 + 4; 14 + 3.
  EXPECT_EQ(counts[0], 253);
  EXPECT_EQ(counts[1], 154);
  EXPECT_EQ(counts[2], 143);
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"13812345678", 0},   {"14712345678", 0},  {"19812345678", 0},  {"17051234567", 0},
               {"13112345678", 1},   {"14512345678", 1},  {"16612345678", 1},  {"17091234567", 1},
               {"18912345678", 2},   {"17712345678", 2},  {"19912345678", 2},  {"17001234567", 2},
               {"15412345678", -1},  {"19212345678", -1}, {"14012345678", -1}, {"01341234567", -1},
               {"013412345678", -1}, {"1381234567", -1}};
  // Beyond the loop: blocks that no pattern lists, a leading zero, and 12-digit and 10-digit
  // inputs all give -1.
  for (const auto& c : cases)
    EXPECT_EQ(MobileCarrier(c.text), c.expected) << c.text;
  // CarrierName takes the same indexes 0 to 2 that MobileCarrier returns.
  EXPECT_EQ(CarrierName(0), "移动");
  EXPECT_EQ(CarrierName(1), "联通");
  EXPECT_EQ(CarrierName(2), "电信");
}

TEST(Utils, HasXmlSpecialCharsAndHexEncode) {
  EXPECT_TRUE(HasXmlSpecialChars("A&B"));
  EXPECT_TRUE(HasXmlSpecialChars("<b>"));
  // Braces and '#' are not counted as special, while '&' and '<' are.
  EXPECT_FALSE(HasXmlSpecialChars("{x} #1"));
  // The second argument 0 gives uppercase pairs run together and 1 puts a space between the bytes;
  // empty input gives empty output either way.
  EXPECT_EQ(HexEncode("", 0), "");
  EXPECT_EQ(HexEncode("", 1), "");
  EXPECT_EQ(HexEncode("abc", 0), "616263");
  EXPECT_EQ(HexEncode("ab", 1), "61 62");
  EXPECT_EQ(HexEncode(Utf8ToGbk("测试"), 0), "B2E2CAD4");
}

TEST(Utils, MinuteTimestampAndDateTexts) {
  SetClock([] { return FromLocal(2009, 3, 5, 14, 7, 59); });
  // The minute stamp drops the seconds: 14:07:59 becomes "1407".
  EXPECT_EQ(MinuteTimestamp(), "200903051407");
  EXPECT_EQ(FormatDateTime(Now()), "2009-03-05 14:07:59");
  EXPECT_EQ(FormatDate(Now()), "2009-03-05");
  SetClock({});
  EXPECT_EQ(ParseDateTime("2009-03-05 14:07:59"), FromLocal(2009, 3, 5, 14, 7, 59));
  EXPECT_EQ(ParseDateTime("2009-03-05"), FromLocal(2009, 3, 5));
  // An impossible day is rejected instead of rolled over, and the day-first slash form is not
  // parsed at all.
  EXPECT_FALSE(ParseDateTime("2009-02-30").has_value());
  EXPECT_FALSE(ParseDateTime("05/03/2009").has_value());
}

// Dates far from today keep their calendar fields: a 64-bit nanosecond
// count would wrap round outside 1678-2262 (2300 came back as 1715).
TEST(Utils, DatesAcrossTheFourDigitYearsRoundTrip) {
  for (const char* text :
       {"2300-01-01 09:00:00", "9999-12-31 23:59:59", "1600-03-01 00:00:00", "2262-04-12 00:00:00"}) {
    auto tp = ParseDateTime(text);
    ASSERT_TRUE(tp.has_value()) << text;
    EXPECT_EQ(FormatDateTime(*tp), text);
  }
  // A five-digit year fails to parse.
  EXPECT_FALSE(ParseDateTime("10000-01-01 00:00").has_value());
}

TEST(Utils, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"收到，谢谢", "收到，谢谢"},
      {"\x1B[2J\x1B[31m红", "\\x1B[2J\\x1B[31m红"},
      {"a\tb\r\nforged\tline", "a\\tb\\r\\nforged\\tline"},
      {std::string("nul\0bell\x07"
                   "del\x7F",
                   13),
       "nul\\x00bell\\x07del\\x7F"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\u{9B}31m"},
      {"back\\slash", "back\\\\slash"},
      {"\xC2\xA9 kept", "\xC2\xA9 kept"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapeControlChars(c.text), c.shown) << c.text;
}

TEST(Utils, SaveTextToFileWritesBytesExactly) {
  test::TempHome home;
  std::string bytes = Utf8ToGbk("第一行\r\n第二行");
  SaveTextToFile(home.Dir() + "out.txt", bytes);
  EXPECT_EQ(home.ReadFile("out.txt"), bytes);
  // A shorter second write replaces the whole file rather than overwriting only its start.
  SaveTextToFile(home.Dir() + "out.txt", "x");
  EXPECT_EQ(home.ReadFile("out.txt"), "x");
  EXPECT_THROW(SaveTextToFile(home.Dir() + "no/such/dir/f.txt", "x"), IoError);
}

TEST(Utils, NewGuidIsBracedUpperCase) {
  std::string g = NewGuid();
  EXPECT_TRUE(
      std::regex_match(g, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << g;
  // Two calls must give different values.
  EXPECT_NE(NewGuid(), g);
}

TEST(DayLog, LineFormatAndTenDaysBeforeRemoval) {
  test::TempHome home;
  home.WriteFile("LOG/20090223.txt", "old");   // ten days before 2009-03-05
  home.WriteFile("LOG/20090222.txt", "older"); // eleven days: stays
  SetClock([] { return FromLocal(2009, 3, 5, 9, 5, 7) + std::chrono::milliseconds(42); });
  WriteLog(0, "发生错误：X");
  // A line is the code, then HH:MM:SS:mmm, then the text in GBK, ended by CRLF.
  EXPECT_EQ(home.ReadFile("LOG/20090305.txt"), Utf8ToGbk("009:05:07:042发生错误：X") + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(home.Dir() + "LOG/20090223.txt"));
  EXPECT_TRUE(std::filesystem::exists(home.Dir() + "LOG/20090222.txt"));

  home.WriteFile("LOG/20090223.txt", "old again"); // later lines of the day only append
  WriteLog(1, "a\r\nb");
  // Empty text writes no line, while "\r\n" still writes one: its CR and LF are removed and the
  // line keeps only its code and time, as "12" shows.
  WriteLog(1, "");
  WriteLog(12, "\r\n");
  EXPECT_EQ(home.ReadFile("LOG/20090305.txt"),
            Utf8ToGbk("009:05:07:042发生错误：X") + "\r\n" + "109:05:07:042ab\r\n" + "1209:05:07:042\r\n");
  EXPECT_TRUE(std::filesystem::exists(home.Dir() + "LOG/20090223.txt"));
}

// The day log may name numbers and message texts: it and its directory are
// the owner's alone, and so is a home the program makes itself.
TEST(DayLog, LogAndNewHomeAreOwnerOnly) {
  test::TempHome home;
  const LocalTime today = ToLocal(Now());
  WriteLog(0, "13800000001 在吗");
  auto mode = [](const std::string& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
  };
  using std::filesystem::perms;
  EXPECT_EQ(mode(home.Dir() + "LOG"), perms::owner_all);
  // Directories come out as 0700 and the log file as 0600.
  EXPECT_EQ(mode(DayLogPath(today.year, today.month, today.day)), perms::owner_read | perms::owner_write);
  const std::string fresh = home.Dir() + "new-home/";
  ::setenv("SMEVO_HOME", fresh.c_str(), 1);
  // Under umask 022 new directories would default to 0755, so 0700 shows that the modes are set on
  // purpose.
  const mode_t mask = ::umask(022);
  InitializeProcess(fresh + "smevo");
  EXPECT_EQ(mode(fresh), perms::owner_all);
  // Every directory of the home, the backups' included, is the owner's alone;
  // one found readable by others is made so.
  for (const char* dir : {"LOG", "UPDATE", "BACKUP", "DATA", "HELP"})
    EXPECT_EQ(mode(fresh + dir), perms::owner_all) << dir;
  ::chmod((fresh + "BACKUP").c_str(), 0755);
  InitializeProcess(fresh + "smevo");
  // Running InitializeProcess again resets a directory that was widened to 0755 back to 0700.
  EXPECT_EQ(mode(fresh + "BACKUP"), perms::owner_all);
  ::umask(mask);
  ::setenv("SMEVO_HOME", home.Dir().c_str(), 1);
  // Points the home back at the temporary directory so later tests in this process log there.
  InitializeProcess(home.Dir() + "smevo");
}

TEST(DayLog, FailingWriteReachesCallerAndReleasesLock) {
  test::TempHome home;
  // With no LOG directory the write cannot open its file.
  std::filesystem::remove_all(home.Dir() + "LOG");
  EXPECT_THROW(WriteLog(0, "x"), IoError);
  // try_lock only succeeds if WriteLog released LogLock while the exception was leaving it.
  EXPECT_TRUE(LogLock.try_lock());
  LogLock.unlock();
}

// In a child process (the test process itself stays as it is): afterwards no
// core file can be written, the limit cannot be raised again, and the
// process is not dumpable (nothing may attach to it).
TEST(CoreDumps, AreTurnedOffForGood) {
  // Each failed check exits the child with its own code from 10 to 13, and _exit skips the test
  // framework's exit handlers in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit before {};
    ::getrlimit(RLIMIT_CORE, &before);
    if (!DisableCoreDumps()) ::_exit(10);
    struct rlimit after {};
    if (::getrlimit(RLIMIT_CORE, &after) != 0 || after.rlim_cur != 0 || after.rlim_max != 0) ::_exit(11);
    // PR_GET_DUMPABLE returns 0 when the process is not dumpable.
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) ::_exit(12);
    // An unprivileged process cannot raise the hard limit again.
    struct rlimit raise {
      RLIM_INFINITY, RLIM_INFINITY
    };
    // Root is skipped, since a privileged process may raise the hard limit.
    if (::geteuid() != 0 && ::setrlimit(RLIMIT_CORE, &raise) == 0) ::_exit(13);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstanceTest, SecondHolderIsRefused) {
  test::TempHome home;
  SingleInstance first(home.Dir(), "smevo");
  ASSERT_TRUE(first.Acquired());
  // flock is per open file description: a second process (fork) must be refused.
  pid_t pid = ::fork();
  if (pid == 0) {
    SingleInstance second(home.Dir(), "smevo");
    ::_exit(second.Acquired() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A different program name in the same directory takes a lock of its own, so it is granted while
  // the first one is still held.
  SingleInstance otherProgram(home.Dir(), "smevo-cli");
  EXPECT_TRUE(otherProgram.Acquired());
}

} // namespace
} // namespace smevo
