// smevo-cli history, timed and inbox: the lists of the record pages printed
// from a shell, as a table or as the pages' export file.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "app/gbk.h"
#include "cli_run.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"

namespace smevo {
namespace {

// Paths in these tests go through the shell command line that RunCli builds, so they are
// shell-quoted and survive spaces or other special characters.
constexpr auto& Quote = test::ShellQuote;

// The text must parse as a full date and time, because the optional that ParseDateTime returns is
// dereferenced without a check.
TimePoint At(const std::string& text) { return *ParseDateTime(text); }

class CliRecordsTest : public ::testing::Test {
protected:
  // This relies on member order: home_ is declared before db_, so the temporary home exists when
  // the store under DATA/MESSENGER.DB is opened. The CLI later reads this same store through that
  // home.
  CliRecordsTest() : db_(OpenStore(home_.Dir() + "DATA/MESSENGER.DB")) {}

  using Run = test::CliRun;
  Run Cli(const std::string& args) { return test::RunCli(SMEVO_CLI, home_, args); }

  // Adds one immediate message's status row, marked as submitted and carrying a result text. Its
  // number, text and time are what history prints and filters on.
  void Sent(const std::string& number, const std::string& text, const std::string& at) {
    StatusRowInsert(*db_).Execute(kMsgImmediate, number, text, At(at), kSendSubmitted, "提交成功");
  }

  test::TempHome home_;
  std::unique_ptr<Database> db_;
};

TEST_F(CliRecordsTest, HistoryPrintsTheRangeAndExportsThePagesFile) {
  Sent("13800000001", "首日零点", "2024-03-01 00:00:00");
  Sent("13800000002", "末日之前", "2024-03-07 23:59:58");
  // A row at 23:59:58 on the --to day is kept and one at 23:59:59 is left out. A row at midnight
  // on the --from day is kept. Together these pin both ends of the range.
  Sent("13800000003", "末日23:59:59", "2024-03-07 23:59:59");
  Sent("13800000004", "前一天", "2024-02-29 23:59:59");
  Sent("13800000005", "满100%减", "2024-03-02 10:00:00");
  // A message row whose number count is 4. It shows up only in the --by content export below,
  // where that count fills the third column.
  InsertImmediateMessage(*db_, "按内容", "13800000001", 4, At("2024-03-03 10:00:00"));

  Run r = Cli("history --from 2024-03-01 --to 2024-03-07");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')).find("发送标志"), 0u) << r.out;
  for (const char* shown : {"首日零点", "末日之前", "满100%减"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
  for (const char* hidden : {"末日23:59:59", "前一天"})
    EXPECT_EQ(r.out.find(hidden), std::string::npos) << hidden;
  // Rows are listed newest first, so the 03-07 row comes before the 03-01 row.
  EXPECT_LT(r.out.find("末日之前"), r.out.find("首日零点")); // newest first

  // The % in the search text is literal and matches only the row that holds it. "--export -"
  // writes the export to stdout in GBK, one tab-separated line per row ending in CRLF, with no
  // title line.
  r = Cli("history --from 2024-03-01 --to 2024-03-07 --content 0% --export -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Utf8ToGbk("已提交\t即时短信\t13800000005\t满100%减\t2024-03-02 10:00:00\t提交成功\r\n"));

  r = Cli("history --by content --from 2024-03-01 --to 2024-03-07 --export " + Quote(home_.Dir() + "c.txt"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(home_.ReadFile("c.txt"), Utf8ToGbk("已提交\t即时短信\t4\t按内容\t2024-03-03 10:00:00\r\n"));

  // No rows, no file; a bad date or mode is a usage error.
  r = Cli("history --from 2024-03-01 --to 2024-03-07 --number 99999 --export " +
          Quote(home_.Dir() + "none.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(home_.Dir() + "none.txt"));
  EXPECT_EQ(Cli("history --from 2024-02-30").status, 2);
  EXPECT_EQ(Cli("history --by person").status, 2);
}

TEST_F(CliRecordsTest, TimedListsWaitingMessagesByWholeDaysWithTheirIdentifiers) {
  // The scheduled range covers whole days: 23:59 on the last day falls inside it, and 00:00 on the
  // next day falls outside.
  InsertTimedMessage(*db_, "三月末", "13800000001", 1, kSendTimedWaiting, At("2024-03-31 23:59:00"),
                     At("2024-03-01 08:00:00"), "{ID-LAST}");
  InsertTimedMessage(*db_, "四月初", "13800000001", 1, kSendTimedWaiting, At("2024-04-01 00:00:00"),
                     At("2024-03-01 08:00:00"), "{ID-NEXT}");
  Run r = Cli("timed --scheduled 2024-03-01 2024-03-31");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{ID-LAST}"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("{ID-NEXT}"), std::string::npos) << r.out;
  r = Cli("timed");
  EXPECT_NE(r.out.find("{ID-NEXT}"), std::string::npos) << r.out;
  // When both ranges are given, a message must fall in both. The March 31 message is outside the
  // April 1 scheduled range.
  EXPECT_EQ(Cli("timed --created 2024-03-01 2024-03-31 --scheduled 2024-04-01 2024-04-01").out.find("三月末"),
            std::string::npos);
  // --created takes two dates, so a single date is a usage error.
  EXPECT_EQ(Cli("timed --created 2024-03-01").status, 2);
  // A message's numbers, stored one per line, stay on the table's line.
  InsertTimedMessage(*db_, "两个号码", "13800000002\r\n13800000003\r\n", 2, kSendTimedWaiting,
                     At("2024-05-01 08:00:00"), At("2024-03-01 08:00:00"), "{ID-TWO}");
  r = Cli("timed --scheduled 2024-05-01 2024-05-01");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("13800000002;13800000003"), std::string::npos) << r.out;
  // The stored CRLF-separated numbers are joined with ';' on one line. The output therefore holds
  // exactly two newlines and no carriage return.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out; // the title line and one row
}

TEST_F(CliRecordsTest, InboxExportsNumbersOnOneLine) {
  InboxRow in;
  in.SJHM = "13900000001\r\n13900000002";
  in.XXNR = "收到";
  in.SPCODE = "10657";
  in.YHSJ = "2024-03-04 07:59:00";
  // The export lists, in order: the joined numbers, the text, the SP code, the receive time passed
  // here, and the row's own YHSJ time.
  InsertInboxMessage(*db_, in, At("2024-03-04 08:00:00"));
  Run r = Cli("inbox --from 2024-03-01 --to 2024-03-07 --export -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            Utf8ToGbk("13900000001;13900000002\t收到\t10657\t2024-03-04 08:00:00\t2024-03-04 07:59:00\r\n"));
  r = Cli("inbox --from 2024-03-01 --to 2024-03-07 --content 没有");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("收到"), std::string::npos);
}

} // namespace
} // namespace smevo
