// smevo-cli end to end: the real binary against the gateway stand-in, with its
// own SMEVO_HOME, checked through its exit status, its output, the settings
// file, the store and what the stand-in received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/gbk.h"
#include "app/globals.h"
#include "cli_run.h"
#include "day_log.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

// Shell-quotes paths and arguments so they reach the binary intact.
constexpr auto& Quote = test::ShellQuote;

// Each test gets a fresh home and a fresh gateway simulator. SetUp creates the simulator's default
// account and writes settings that point at it, with user demo and password secret remembered.
class CliTest : public ::testing::Test {
protected:
  void SetUp() override {
    sim_.CreateAccount();
    WriteSettings(sim_.Url(), sim_.BaseUrl());
  }

  // Writes MESSENGER.INI with CRLF line ends. Tests that need another gateway address or password
  // call this again, or overwrite the file.
  void WriteSettings(const std::string& url, const std::string& formUrl) {
    home_.WriteFile("MESSENGER.INI",
                    "[MESSENGER_URL]\r\nG_URL=" + url + "\r\nG_FORMURL=" + formUrl +
                        "\r\nG_TIMEOUT=10\r\n[USER_INFO]\r\nG_USERNAME=demo\r\nG_PASSWORD=secret\r\n"
                        "G_ISSAVE=1\r\n");
  }

  using Run = test::CliRun;
  // input is fed to the binary's standard input. It serves --password-stdin, --text-file - and
  // passwd's two passwords.
  Run Cli(const std::string& args, const std::string& input = "") {
    return test::RunCli(SMEVO_CLI, home_, args, input);
  }

  // The "<missing>" default tells an absent key apart from a key stored with an empty value.
  std::string Ini(const std::string& section, const std::string& key) {
    return IniFile(home_.Dir() + "MESSENGER.INI").ReadString(section, key, "<missing>");
  }

  test::TempHome home_;
  test::GatewaySim sim_;
};

TEST_F(CliTest, LoginPrintsAccountAndRemembersIt) {
  // --forget keeps the user name but clears the stored password and sets G_ISSAVE to 0.
  Run r = Cli("login --user demo --password secret --forget");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("可用余额:1000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("每次最多号码数:100"), std::string::npos) << r.out;
  EXPECT_EQ(Ini("USER_INFO", "G_USERNAME"), "demo");
  EXPECT_EQ(Ini("USER_INFO", "G_PASSWORD"), "");
  EXPECT_EQ(Ini("USER_INFO", "G_ISSAVE"), "0");
}

TEST_F(CliTest, RememberedPasswordChangesOnlyWhenAsked) {
  // As the desktop leaves it when the keyring holds the password.
  home_.WriteFile("MESSENGER.INI", "[MESSENGER_URL]\r\nG_URL=" + sim_.Url() +
                                       "\r\nG_FORMURL=" + sim_.BaseUrl() +
                                       "\r\n[USER_INFO]\r\nG_USERNAME=demo\r\nG_PASSWORD=\r\nG_ISSAVE=1\r\n");
  // With G_ISSAVE=1 and an empty stored password, neither a login nor a receive writes the
  // password. Only --remember stores it.
  ASSERT_EQ(Cli("login --password secret").status, 0);
  ASSERT_EQ(Cli("receive --password-stdin", "secret\n").status, 0);
  EXPECT_EQ(Ini("USER_INFO", "G_PASSWORD"), "");
  EXPECT_EQ(Ini("USER_INFO", "G_ISSAVE"), "1");
  ASSERT_EQ(Cli("login --password secret --remember").status, 0);
  EXPECT_EQ(Ini("USER_INFO", "G_PASSWORD"), "secret");
  EXPECT_EQ(Ini("USER_INFO", "G_ISSAVE"), "1");
}

TEST_F(CliTest, RefusedLoginExitsOneAndChangesNothing) {
  test::SimAccount other;
  other.user = "企业乙";
  sim_.CreateAccount(other);
  // A refused login exits 1 and leaves the saved user name unchanged. The name is saved only after
  // a login succeeds.
  Run r = Cli("login --user 企业乙 --password wrong");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("登录失败，服务器发生错误："), std::string::npos) << r.err;
  EXPECT_EQ(Ini("USER_INFO", "G_USERNAME"), "demo");
  // A GBK account name signs correctly.
  r = Cli("login --user 企业乙 --password-stdin", "secret\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Ini("USER_INFO", "G_USERNAME"), "企业乙");
}

// Usage errors exit 2 and help exits 0. The final check shows that none of these calls sent a
// request to the gateway.
TEST_F(CliTest, UsageErrorsAndHelp) {
  EXPECT_EQ(Cli("").status, 2);
  EXPECT_EQ(Cli("frobnicate").status, 2);
  EXPECT_EQ(Cli("login --bogus").status, 2);
  EXPECT_EQ(Cli("passwd onlyone").status, 2);
  Run middle = Cli("signature-position middle");
  EXPECT_EQ(middle.status, 2);
  // In the results' language, with the way to the command's help.
  EXPECT_NE(middle.err.find("signature-position 需要参数 before"), std::string::npos) << middle.err;
  EXPECT_NE(middle.err.find("smevo-cli signature-position --help"), std::string::npos) << middle.err;
  for (const char* cmd :
       {"--help", "-h", "login --help", "passwd --help", "receive --help", "cancel --help"}) {
    Run r = Cli(cmd);
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("用法：smevo-cli"), std::string::npos) << cmd;
  }
  Run version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("smevo-cli ") + SMEVO_VERSION + "\n");
  EXPECT_EQ(sim_.Requests()["requests"].size(), 0u); // nothing reached the gateway
}

TEST_F(CliTest, UnreachableGatewayExitsOne) {
  // Nothing listens on loopback port 1, so the connection fails and the command exits 1 with a
  // network error.
  WriteSettings("http://127.0.0.1:1/service", "http://127.0.0.1:1");
  Run r = Cli("login");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("网络异常:"), std::string::npos) << r.err;
}

// passwd takes the old and the new password as arguments. A wrong old password exits 1 and leaves
// the account's password unchanged.
TEST_F(CliTest, PasswdChangesThePasswordAtTheGateway) {
  Run r = Cli("passwd secret newpass");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("修改企业登录密码成功"), std::string::npos);
  EXPECT_EQ(sim_.Account()["password"], "newpass");
  r = Cli("passwd wrong other --password newpass");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(sim_.Account()["password"], "newpass");
  // Both passwords from standard input, off the command line.
  r = Cli("passwd --password newpass", "newpass\nthird\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sim_.Account()["password"], "third");
}

// After a successful change, the remembered password in the settings is updated too. That is why
// the following bare login succeeds.
TEST_F(CliTest, PasswdKeepsARememberedPasswordInStep) {
  ASSERT_EQ(Cli("login --user demo --password secret --remember").status, 0);
  Run r = Cli("passwd secret newpass");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("已记住的密码已同时更新"), std::string::npos) << r.out;
  EXPECT_EQ(Ini("USER_INFO", "G_PASSWORD"), "newpass");
  r = Cli("login"); // with the remembered password alone
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CliTest, SignaturePositionReachesTheGateway) {
  Run r = Cli("signature-position before");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("修改签名位置成功"), std::string::npos);
  // "before" is stored at the gateway as "1". After a SOAP fault is injected, the next change
  // exits 1.
  EXPECT_EQ(sim_.Account()["signature_position"], "1");
  sim_.Inject("soap_fault", 2);
  r = Cli("signature-position after");
  EXPECT_EQ(r.status, 1);
}

TEST_F(CliTest, ReceiveStoresRepliesInTheInbox) {
  sim_.Inbound("demo", "13800000001", "收到，谢谢", "2026-12-01 10:00:00", "10657");
  sim_.Inbound("demo", "13900000002", "明天见", "2026-12-01 10:01:00", "10657");
  Run r = Cli("receive");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("13800000001\t2026-12-01 10:00:00\t10657\t收到，谢谢"), std::string::npos) << r.out;
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  auto rows = test::SearchInbox(*db);
  // Rows are sorted by number, so the checks do not depend on the order the store returns them in.
  std::sort(rows.begin(), rows.end(), [](const InboxRow& a, const InboxRow& b) { return a.SJHM < b.SJHM; });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].XXNR, "收到，谢谢");
  EXPECT_EQ(rows[0].HFBZ, 0);
  EXPECT_TRUE(ParseDateTime(rows[0].JSSJ).has_value());
  EXPECT_EQ(rows[1].SJHM, "13900000002");
  // A second receive gets nothing, so each reply is handed out only once.
  r = Cli("receive");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("共接收 0 条短信"), std::string::npos);
}

TEST_F(CliTest, ReceivePrintsEveryMessageAndLogsTheOnesTheStoreRefuses) {
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  // This trigger makes the store refuse one inbox row. The test can then show that printing and
  // counting do not depend on storing.
  db->Execute("CREATE TRIGGER FAIL_ONE BEFORE INSERT ON JSDX WHEN NEW.SJHM='13900000002' "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  sim_.Inbound("demo", "13800000001", "收到，谢谢", "2026-12-01 10:00:00", "10657");
  sim_.Inbound("demo", "13900000002", "明天见", "2026-12-01 10:01:00", "10657");
  Run r = Cli("receive");
  // Exit 3 reports the storage failure. Both messages are still printed and counted, only one row
  // reaches JSDX, and the refused message is written to the day's log as one CRLF-ended line.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("13800000001\t2026-12-01 10:00:00\t10657\t收到，谢谢\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("13900000002\t2026-12-01 10:01:00\t10657\t明天见\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("共接收 2 条短信"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("有 1 条短信未能存入收件箱，已完整记入当天的日志文件（LOG 目录）"), std::string::npos)
      << r.err;
  EXPECT_EQ(test::Count(*db, "JSDX"), 1);
  EXPECT_NE(test::DayLog().find("未能存入收件箱的短信\t13900000002\t2026-12-01 10:01:00\t10657\t明天见\r\n"),
            std::string::npos)
      << test::DayLog();
}

TEST_F(CliTest, SendThatCannotBeRecordedIsRefusedAndLostRecordsAreReported) {
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  // The first phase blocks the message record itself. Nothing is sent and the command exits 3.
  db->Execute("CREATE TRIGGER FULL_DISK BEFORE INSERT ON DXZX BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Run r = Cli("send --to '13800000001 13800000002' --text 通知 --quiet");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("[提示信息...] 本地数据库无法写入，短信没有发送："), std::string::npos) << r.err;
  EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);

  db->Execute("DROP TRIGGER FULL_DISK");
  // The second phase blocks one number's status row only. The batch still goes out with both
  // numbers and the message row records a count of 2. The lost number is named in the day's log,
  // and the exit status is 3.
  db->Execute("CREATE TRIGGER LOSE_ONE BEFORE INSERT ON FSZT WHEN NEW.SJHM='13800000002' "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  r = Cli("send --to '13800000001 13800000002' --text 通知 --quiet");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(
      r.err.find("[提示信息...] 本次有1个号码的发送记录未能写入本地数据库，这些号码已记入当天的日志文件"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(sim_.Sent()["messages"].size(), 1u);
  EXPECT_EQ(test::Count(*db, "FSZT"), 1);
  EXPECT_EQ(test::Count(*db, "DXZX", "FSBZ=0 AND FSSL=2"), 1);
  EXPECT_NE(test::DayLog().find("1个号码：13800000002\r\n"), std::string::npos) << test::DayLog();
}

TEST_F(CliTest, CancelDropsTheTimedMessageAtTheGatewayAndLocally) {
  // A timed message submitted by this account, with its local record.
  sim_.PointSettingsAt();
  LoginName = std::string("demo");
  LoginPassword = std::string("secret");
  const std::string id = "{0F8E2D3C-1111-2222-3333-444455556666}";
  ASSERT_EQ(SubmitTimedSMS("13800000001", "定时问候", id, "203001011200").StatusCode, "0");
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  test::SeedTimedMessage(*db, "定时问候", "13800000001", FromLocal(2030, 1, 1, 12, 0, 0), id);

  // An identifier the gateway does not hold exits 1.
  Run unknown = Cli("cancel {00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(unknown.status, 1);
  Run r = Cli("cancel " + Quote(id));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("定时短信取消成功"), std::string::npos);
  EXPECT_EQ(sim_.Timed()["timed"].size(), 0u);
  EXPECT_EQ(test::Count(*db, "DXZX"), 0);
}

TEST_F(CliTest, SendSplitsIntoBatchesAndRecordsEveryNumber) {
  test::SimAccount acct;
  // Batches hold at most 2 numbers. So three valid numbers go out as two batches, of 2 and 1.
  acct.maxUserCount = 2;
  sim_.CreateAccount(acct);
  // The numbers are separated by a full-width comma, a newline and a space. "1234" is not 11
  // digits and is dropped.
  home_.WriteFile("numbers.txt", "13800000001，13800000002\n13800000003 1234");
  Run r = Cli("send --to-file " + Quote(home_.Dir() + "numbers.txt") + " --text-file - --quiet",
              "周末促销\n全场八折\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["numbers"].size(), 2u);
  EXPECT_EQ(sent[1]["numbers"].size(), 1u);
  // The text comes from standard input: the trailing newline is dropped and the inner LF is sent
  // as CRLF.
  EXPECT_EQ(sent[0]["content"], "周末促销\r\n全场八折");
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  auto dx = test::SearchMessages(*db);
  ASSERT_EQ(dx.size(), 1u);
  EXPECT_EQ(dx[0].FSBZ, 0);
  EXPECT_EQ(dx[0].XXLX, 0);
  // One message row records all three numbers across both batches, and each number gets its own
  // status row.
  EXPECT_EQ(dx[0].FSSL, 3);
  EXPECT_EQ(test::Count(*db, "FSZT", "CGBZ=0 AND XXLX=0"), 3);
}

TEST_F(CliTest, SendGoesToEachNumberOnceAndSaysHowManyRepeatsWereDropped) {
  // Four entries hold two distinct numbers, so two repeats are dropped. Without --quiet, the
  // summary line, the repeat notice and the confirmation question appear together on stdout.
  Run r = Cli("send --to '13800000001;13800000002;13800000001 13800000001' --text 通知");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[提示] 本次发送短信条数:=1,用户数量:=2\n重复的号码2个已略去，每个号码只发送一次\n\n"
                       "您真的要发送此条短信？"),
            std::string::npos)
      << r.out;
  auto sent = sim_.Sent()["messages"];
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["numbers"].size(), 2u);
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  EXPECT_EQ(test::Count(*db, "FSZT"), 2);
  // The message row stores its numbers one per CRLF-ended line.
  EXPECT_EQ(test::Count(*db, "DXZX", "FSSL=2 AND SJHM='13800000001\r\n13800000002\r\n'"), 1);
}

// Each of these inputs exits 2 with an error message before any send. The cases are a number that
// is too short, empty text, angle brackets, and a four-byte UTF-8 character that the error names.
TEST_F(CliTest, SendRefusesBadInputBeforeAnythingIsSent) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"send --to 123 --text hi", nullptr},
      {"send --to 13800000001 --text ''", nullptr},
      {"send --to 13800000001 --text 'a<b>'", nullptr},
      {"send --to 13800000001 --text 'smile \xF0\x9F\x98\x80'", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    Run r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
    EXPECT_FALSE(r.err.empty()) << c.args;
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);
  EXPECT_EQ(Cli("send --to 13800000001").status, 2);
  // A missing --text and an --at value that does not parse are usage errors as well.
  EXPECT_EQ(Cli("schedule --at tomorrow --to 13800000001 --text hi").status, 2);
}

TEST_F(CliTest, ScheduleRecordsAWaitingMessageAndScanMarksItWhenDue) {
  Run r = Cli("schedule --at '2030-05-01 09:30' --to 13800000001 --text 会议提醒 --quiet");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto timed = sim_.Timed()["timed"];
  ASSERT_EQ(timed.size(), 1u);
  // The gateway receives the time as year, month, day, hour and minute with no separators. The
  // local row stores it with seconds.
  EXPECT_EQ(timed[0]["send_time"], "203005010930");
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  auto rows = test::SearchMessages(*db);
  ASSERT_EQ(rows.size(), 1u);
  const MessageRow row = rows[0];
  EXPECT_EQ(row.FSBZ, 1);
  EXPECT_EQ(row.XXLX, 1);
  EXPECT_EQ(row.FSSJ, "2030-05-01 09:30:00");
  // The local row is marked timed (FSBZ and XXLX are 1), and FSJG holds the identifier the gateway
  // returned.
  EXPECT_EQ(row.FSJG, timed[0]["identify"].get<std::string>());
  // Not due yet: the scan leaves it waiting.
  r = Cli("scan");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("已标记 0 条"), std::string::npos) << r.out;
  // Due a minute ago.
  // (The program never moves a timed message: the test does, by hand.)
  Statement due = db->Prepare("UPDATE DXZX SET FSSJ=:T WHERE GUID=:G");
  // Moving the send time into the past makes the row due. The next scan marks it and sets FSBZ to
  // 0.
  due.Bind("T", FormatDateTime(Now() - std::chrono::seconds(30))).Bind("G", row.GUID).Execute();
  r = Cli("scan");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("已标记 1 条"), std::string::npos) << r.out;
  EXPECT_EQ(FindMessage(*db, row.GUID)->FSBZ, 0);
}

// Inputs the gateway cannot take are refused before anything is sent, with
// the windows' texts and the usage exit status.
TEST_F(CliTest, CredentialsTheGatewayCannotTakeAreRefusedBeforeSending) {
  struct Case {
    const char* args;
    const char* input;
    const char* text;
  } cases[] = {
      {"login --user 'demo😀' --password secret", "", "用户帐号中的字符“😀”无法使用，请重新填写！"},
      {"passwd", "secret\nPw&amp;1\n", "错误，新企业密码不能包含\"<,>,&\"等特殊字符!"},
      {"passwd secret 'a</Password>x'", "", "错误，新企业密码不能包含\"<,>,&\"等特殊字符!"},
      {"passwd secret 'pw😀'", "", "错误，新企业密码中的字符“😀”无法使用!"},
  };
  // Every case exits 2 with the quoted text. No request reaches the gateway and the password stays
  // unchanged. The & check applies to the raw text, so the entity-like value is refused as well.
  for (const auto& c : cases) {
    Run r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_TRUE(sim_.Requests()["requests"].empty());
  EXPECT_EQ(sim_.Account()["password"], "secret");
}

TEST_F(CliTest, AFarOffMinuteIsSubmittedAsTyped) {
  Run r = Cli("schedule --at '2300-01-01 09:00' --to 13800000001 --text 远期提醒 --quiet");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto timed = sim_.Timed()["timed"];
  ASSERT_EQ(timed.size(), 1u);
  // A far-off minute is passed through exactly as typed, while a five-digit year is a usage error.
  EXPECT_EQ(timed[0]["send_time"], "230001010900");
  EXPECT_EQ(Cli("schedule --at '10000-01-01 09:00' --to 13800000001 --text x").status, 2);
}

TEST_F(CliTest, EachFailureIsSaidOnceAndDroppedNumbersAreNamed) {
  Run r = Cli("login --user demo --password wrong");
  EXPECT_EQ(r.status, 1);
  // The refusal appears as exactly one stderr line, and that line includes the gateway's status
  // code.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("（状态码 -10）"), std::string::npos) << r.err;

  r = Cli("send --to '13800000001;1234;13800000002;abc' --text hi --quiet");
  ASSERT_EQ(r.status, 0) << r.err;
  // The invalid numbers are dropped and named in input order, and the send still exits 0.
  EXPECT_NE(r.err.find("略去了 2 个不是11位数字的号码：1234，abc"), std::string::npos) << r.err;
}

TEST_F(CliTest, ADirectoryGivenAsAFileIsAnInputError) {
  // DATA and LOG are directories under the home. Giving either as an input file exits 3 and sends
  // nothing.
  Run r = Cli("send --to-file " + Quote(home_.Dir() + "DATA") + " --text hi");
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("这是一个目录"), std::string::npos) << r.err;
  r = Cli("send --to 13800000001 --text-file " + Quote(home_.Dir() + "LOG"));
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(sim_.Sent()["messages"].size(), 0u);
}

// What a phone user sent reaches a terminal with its control characters
// made visible; written to a file it stays exactly as received.
TEST_F(CliTest, ReceivedTextIsEscapedOnATerminalOnly) {
  // (XML carries a line end as LF alone.)
  const std::string forged = "好\x1B[2J\n13800000009\t伪造";
  sim_.Inbound("demo", "13800000001", forged, "2026-12-01 10:00:00", "10657");
  // SMEVO_PASSWORD is unset so the password comes from the settings. script runs the binary on a
  // pseudo-terminal, which makes its stdout a terminal, and the output is captured in tty.out.
  const std::string command =
      "env -u SMEVO_PASSWORD SMEVO_HOME=" + Quote(home_.Dir()) + " " + Quote(SMEVO_CLI) + " receive";
  const std::string script =
      "script -qec " + Quote(command) + " /dev/null >" + Quote(home_.Dir() + "tty.out") + " 2>&1 </dev/null";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string shown = home_.ReadFile("tty.out");
  // On the terminal, the escape, the newline and the tab are printed as visible escapes, and no
  // raw ESC byte remains.
  EXPECT_NE(shown.find("好\\x1B[2J\\n13800000009\\t伪造"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1B'), std::string::npos);

  // The reply is sent again because the first receive consumed it. Through a pipe, the text comes
  // out byte for byte.
  sim_.Inbound("demo", "13800000001", forged, "2026-12-01 10:00:00", "10657");
  Run r = Cli("receive");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(forged), std::string::npos);
}

} // namespace
} // namespace smevo

namespace smevo {
namespace {

// The address book from the shell, with the editor's checks.
TEST_F(CliTest, CustomersAreListedAddedAndDeleted) {
  // This first run creates the home and its store, so the block below can open the store and seed
  // it.
  ASSERT_EQ(Cli("customers groups").status, 0); // the home and its store made
  {
    auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
    // There are two groups named B: one under A and one at the top. "--group B" is then ambiguous,
    // and only the path A/B picks one.
    const std::int64_t a = test::SeedGroup(*db, "A");
    test::SeedGroup(*db, "B", a);
    test::SeedGroup(*db, "B");
    test::SeedCustomer(*db, "ann", "13800000001", {a});
  }
  Run r = Cli("customers groups");
  ASSERT_EQ(r.status, 0) << r.err;
  // The groups print as a tree, with each child under its parent, indented two spaces.
  EXPECT_EQ(r.out, "A\n  B\nB\n");

  struct Refusal {
    const char* args;
    const char* text;
  };
  for (const Refusal& k : std::vector<Refusal>{
           {"customers add --name ' ' --number 13800000009", "客户姓名不能为空"},
           {"customers add --name bob --number 1380000000", "手机号码非法，请重新输入"},
           {"customers add --name bob --number 13800000001", "已经存在这个手机号码，请重新输入"},
           {"customers add --name bob --number 13800000009 --group B", "有 2 个客户分组名为“B”"},
           {"customers add --name bob --number 13800000009 --industry 无此行业", "没有名为“无此行业”的行业"},
           {"customers delete 13800000001 13800000077", "没有手机号码为 13800000077 的客户"},
           {"customers frobnicate", "未知的子命令"}}) {
    r = Cli(k.args);
    EXPECT_EQ(r.status, 2) << k.args;
    EXPECT_NE(r.err.find(k.text), std::string::npos) << k.args << ": " << r.err;
  }

  // --group may be repeated, and the path A/B resolves to the B under A. The industry is matched
  // by name.
  r = Cli(
      "customers add --name bob --number 13800000009 --company Acme --group A/B --group A --industry 零售");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Cli("customers add --name cat --number 13900000003");
  ASSERT_EQ(r.status, 0) << r.err;

  r = Cli("customers list --group A/B");
  ASSERT_EQ(r.status, 0) << r.err;
  // Compares the first three tab-separated fields: name, number and company.
  EXPECT_EQ(r.out.substr(0, r.out.find('\t', r.out.find('\t', r.out.find('\t') + 1) + 1)),
            "bob\t13800000009\tAcme");
  EXPECT_NE(r.out.find("\t零售\t"), std::string::npos) << r.out;
  r = Cli("customers list --ungrouped");
  EXPECT_EQ(r.out.substr(0, 4), "cat\t");
  // A customer added without --industry gets the first industry.
  EXPECT_NE(r.out.find("\t其他\t"), std::string::npos) << r.out; // the first industry
  // The two filters combine. bob's number also contains 138, but only ann matches the name filter,
  // and the total goes to stderr.
  r = Cli("customers list --number 138 --name n");
  EXPECT_EQ(r.out.substr(0, 4), "ann\t");
  EXPECT_NE(r.err.find("客户总数：1 个"), std::string::npos) << r.err;

  r = Cli("customers delete 13800000009 13800000001");
  ASSERT_EQ(r.status, 0) << r.err;
  auto db = OpenStore(home_.Dir() + "DATA/MESSENGER.DB");
  // One customer is left, and no group links remain for the two deleted ones.
  EXPECT_EQ(test::Count(*db, "KHGL"), 1);
  EXPECT_EQ(test::Count(*db, "KHLB"), 0);
}

// Groups are made, renamed and deleted with the group dialog's checks and the
// centre's refusals; listing reads only the store (a wrong password in the
// settings does not stop it), changes log in.
TEST_F(CliTest, CustomerGroupsAreAddedRenamedAndDeleted) {
  Run r = Cli("customers groups add 华东");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("新增分组成功!"), std::string::npos) << r.out;
  ASSERT_EQ(Cli("customers groups add 上海 --parent 华东").status, 0);
  ASSERT_EQ(Cli("customers groups add 杭州 --parent 华东").status, 0);
  ASSERT_EQ(Cli("customers add --name ann --number 13800000001 --group 华东/上海").status, 0);
  struct Refusal {
    const char* args;
    const char* text;
  };
  // The refusals cover: a blank name, a duplicate under the same parent, a missing parent,
  // renaming onto a sibling's name, a rename that is unchanged after trimming, deleting a group
  // that has sub-groups, deleting a group that has customers, and an unknown subcommand. Each
  // exits 2.
  for (const Refusal& k :
       std::vector<Refusal>{{"customers groups add ' '", "分组名称不能为空。"},
                            {"customers groups add 上海 --parent 华东", "已经存在这个分组名称，请重新填写！"},
                            {"customers groups add 苏州 --parent 华北", "没有名为“华北”的客户分组"},
                            {"customers groups rename 华东/杭州 上海", "已经存在这个分组名称，请重新填写！"},
                            {"customers groups rename 杭州 ' 杭州 '", "分组名称没有变化。"},
                            {"customers groups delete 华东", "你选择的类别还有子类别，不能被删除"},
                            {"customers groups delete 上海", "你选择的类别还存在客户资料，不能被删除"},
                            {"customers groups move 上海", "未知的子命令“groups move”"}}) {
    r = Cli(k.args);
    EXPECT_EQ(r.status, 2) << k.args;
    EXPECT_NE(r.err.find(k.text), std::string::npos) << k.args << ": " << r.err;
  }
  r = Cli("customers groups rename 杭州 苏州");
  ASSERT_EQ(r.status, 0) << r.err;
  // The same name is accepted under a different parent.
  r = Cli("customers groups add 上海");
  ASSERT_EQ(r.status, 0) << r.err; // the same name under another parent
  r = Cli("customers groups delete 华东/苏州");
  ASSERT_EQ(r.status, 0) << r.err;

  // A wrong password: the reading commands still work, a change is refused.
  WriteSettings(sim_.Url(), sim_.BaseUrl());
  // Replaces the first "secret" in the freshly written settings, which is the stored password,
  // with a wrong one.
  home_.WriteFile(
      "MESSENGER.INI",
      home_.ReadFile("MESSENGER.INI").replace(home_.ReadFile("MESSENGER.INI").find("secret"), 6, "wrong!"));
  r = Cli("customers groups");
  ASSERT_EQ(r.status, 0) << r.err;
  // Listing reads only the store. It shows the rename and the deletion, plus the top-level group
  // of the same name.
  EXPECT_EQ(r.out, "华东\n  上海\n上海\n");
  r = Cli("customers list --group 华东/上海");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 16), "ann\t13800000001\t");
  // A change logs in first, so the wrong password makes it exit 1.
  EXPECT_EQ(Cli("customers groups add 华南").status, 1);
}

} // namespace
} // namespace smevo
