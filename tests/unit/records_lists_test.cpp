// The lists of the record windows (sent history by content and by number,
// timed messages, inbox): their date bounds, literal filters, dictionary
// joins and the clearing of a range; the export against sqlite3 itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/gbk.h"
#include "store/dictionary.h"
#include "store/inbox.h"
#include "store/list_export.h"
#include "store/messages.h"
#include "store/row_source.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"
#include "test_support.h"

namespace smevo {
namespace {

using test::Count;

// Dereferences the parsed optional, so only text that ParseDateTime accepts may be passed.
TimePoint At(const std::string& text) { return *ParseDateTime(text); }

// Every value of `column` in the list, in the list's order.
std::vector<std::string> Listed(Database& db, ListQuery query, const std::string& column) {
  // Opens the list's query and asks only for `column`. Each block's column 0 is therefore that
  // column, collected in list order.
  RowSource source(db, std::move(query));
  std::vector<std::string> values;
  const std::vector<std::string> one{column};
  source.Open();
  source.ForEachBlock(
      [&](const RowBlock& block) {
        for (std::size_t r = 0; r < block.Rows(); ++r)
          values.emplace_back(block.Cell(r, 0));
      },
      one);
  return values;
}

class RecordLists : public ::testing::Test {
protected:
  Database& db() { return store_.Db(); }

  // One row of each list at the moment `at`, with the moment as its content.
  void SeedEverywhere(const std::string& at) {
    // Each of the three tables gets one row, and its content is the moment itself. Listing XXNR
    // then shows which moments fell in the range.
    StatusRowInsert(db()).Execute(kMsgImmediate, "13800000001", at, At(at), kSendSubmitted, "提交成功");
    InsertImmediateMessage(db(), at, "13800000001", 1, At(at));
    InboxRow in;
    in.SJHM = "13900000001";
    in.XXNR = at;
    InsertInboxMessage(db(), in, At(at));
  }

  test::StoreFixture store_;
};

TEST_F(RecordLists, HistoryRangeRunsFromMidnightOfTheFirstDayToJustBefore235959OfTheLast) {
  // The end bound is exclusive. The cases show 23:59:58 of the last day listed and 23:59:59 left
  // out. The start is the first day at midnight, whatever the time of day passed in.
  const DayRange days = HistoryDays(At("2024-03-01 15:30:00"), At("2024-03-07 08:00:00"));
  EXPECT_EQ(days.from, "2024-03-01");
  EXPECT_EQ(days.before, "2024-03-07 23:59:59");
  const struct {
    const char* at;
    bool listed;
  } cases[] = {
      {"2024-02-29 23:59:59", false}, {"2024-03-01 00:00:00", true},  {"2024-03-04 12:00:00", true},
      {"2024-03-07 23:59:58", true},  {"2024-03-07 23:59:59", false}, {"2024-03-08 00:00:00", false},
  };
  std::set<std::string> expected;
  for (const auto& c : cases) {
    SeedEverywhere(c.at);
    if (c.listed) expected.insert(c.at);
  }
  // All three lists share the same bounds.
  for (ListQuery q : {SentByNumberList(days), SentByContentList(days), InboxList(days)}) {
    const auto listed = Listed(db(), q, "XXNR");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected) << q.select;
    // The moments are fixed-width text, so their string order is their time order. Ascending order
    // when read backwards means newest first.
    EXPECT_TRUE(std::is_sorted(listed.rbegin(), listed.rend())) << "newest first: " << q.select;
  }
  // The history picker without its range lists everything.
  EXPECT_EQ(Listed(db(), SentByContentList(std::nullopt), "XXNR").size(), std::size(cases));
}

TEST_F(RecordLists, TimedListTakesWholeDaysOfCreationAndOfSchedule) {
  // For whole days the end is midnight of the day after the last. From 2024-03-31 that gives
  // 2024-04-01.
  const DayRange days = WholeDays(At("2024-03-01 18:00:00"), At("2024-03-31 09:00:00"));
  EXPECT_EQ(days.from, "2024-03-01");
  EXPECT_EQ(days.before, "2024-04-01"); // across the month's end
  EXPECT_EQ(WholeDays(At("2024-12-31 00:00:00"), At("2024-12-31 23:59:00")).before, "2025-01-01");

  // Scheduled at the edges, all written on 2024-02-20; one created inside
  // the creation range; one already sent; one failed.
  const TimePoint written = At("2024-02-20 10:00:00");
  // A default TimePoint stands for "no creation time given" and is replaced by `written`.
  auto timed = [&](const std::string& id, const std::string& sendAt, std::int64_t flag = kSendTimedWaiting,
                   TimePoint at = TimePoint{}) {
    InsertTimedMessage(db(), id, "13800000001", 1, flag, At(sendAt), at == TimePoint{} ? written : at, id);
  };
  timed("before", "2024-02-29 23:59:00");
  timed("first", "2024-03-01 00:00:00");
  timed("last", "2024-03-31 23:59:00");
  timed("after", "2024-04-01 00:00:00");
  timed("sent", "2024-03-10 10:00:00", kSendSubmitted);
  timed("failed", "2024-03-10 10:00:00", kSendFailed);
  timed("created", "2024-05-01 10:00:00", kSendTimedWaiting, At("2024-03-15 23:59:59"));
  InsertImmediateMessage(db(), "immediate", "13800000001", 1, At("2024-03-10 10:00:00"));

  const DayRange march = WholeDays(At("2024-03-01 00:00:00"), At("2024-03-31 00:00:00"));
  using Ids = std::vector<std::string>;
  // Filtering by schedule keeps only waiting messages scheduled in March, newest schedule first.
  // "sent" and "failed" are left out by their flag, and "created" by its May schedule.
  EXPECT_EQ(Listed(db(), TimedMessageList(std::nullopt, march), "FSJG"), (Ids{"last", "first"}));
  // Filtering by creation keeps only "created", written on 2024-03-15. The others were all written
  // in February.
  EXPECT_EQ(Listed(db(), TimedMessageList(march, std::nullopt), "FSJG"), (Ids{"created"}));
  // No row meets both ranges, so none is listed.
  EXPECT_EQ(Listed(db(), TimedMessageList(march, march), "FSJG"), Ids{});
  // With no ranges, every waiting timed message is listed. The sent, failed and immediate ones are
  // still left out.
  EXPECT_EQ(Listed(db(), TimedMessageList(std::nullopt, std::nullopt), "FSJG"),
            (Ids{"created", "after", "last", "first", "before"}));
}

// The last day there is: the range still ends after every moment of it.
TEST_F(RecordLists, TimedListUpToTheLastDayOfYear9999) {
  // 9999-12-31 has no next day, so the end becomes "24:00:00" of that day. It sorts after every
  // real moment of the day.
  const DayRange end = WholeDays(At("9999-12-30 00:00:00"), At("9999-12-31 00:00:00"));
  EXPECT_EQ(end.from, "9999-12-30");
  EXPECT_EQ(end.before, "9999-12-31 24:00:00");
  for (const char* at : {"9999-12-29 23:59:59", "9999-12-30 00:00:00", "9999-12-31 23:59:59"})
    InsertTimedMessage(db(), at, "13800000001", 1, kSendTimedWaiting, At(at), At("2024-02-20 10:00:00"), at);
  EXPECT_EQ(Listed(db(), TimedMessageList(std::nullopt, end), "FSJG"),
            (std::vector<std::string>{"9999-12-31 23:59:59", "9999-12-30 00:00:00"}));
  // A creation range starting on 2024-02-20 holds all the rows. Only the two scheduled inside
  // `end` remain.
  EXPECT_EQ(Listed(db(),
                   TimedMessageList(WholeDays(At("2024-02-20 00:00:00"), At("9999-12-31 00:00:00")), end),
                   "FSJG")
                .size(),
            2u);
}

TEST_F(RecordLists, FiltersMatchTheirTextLiterally) {
  const struct {
    const char* text;
  } rows[] = {{"打折100%"}, {"打折1000"}, {"a_b"}, {"axb"}, {"it's"}, {"its"}, {"c:\\d"}, {"c:d"}};
  const TimePoint at = At("2024-03-02 10:00:00");
  for (const auto& r : rows) {
    // The number is "138" or "139" followed by the text, so a number fragment picks out the same
    // rows as the text.
    StatusRowInsert(db()).Execute(kMsgImmediate, std::string("138") + r.text, r.text, at, kSendSubmitted, "");
    InsertImmediateMessage(db(), r.text, "13800000001", 1, at);
    InboxRow in;
    in.SJHM = std::string("139") + r.text;
    in.XXNR = r.text;
    InsertInboxMessage(db(), in, at);
  }
  const DayRange days = HistoryDays(at, at);
  const struct {
    const char* filter;
    std::vector<std::string> matches;
  } cases[] = {
      {"100%", {"打折100%"}}, {"_", {"a_b"}},  {"'", {"it's"}},
      {"\\", {"c:\\d"}},      {"a_", {"a_b"}}, {"0", {"打折100%", "打折1000"}},
  };
  for (const auto& c : cases) {
    auto sorted = [](std::vector<std::string> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    SCOPED_TRACE(c.filter);
    // The arguments are the number fragment (empty here) and then the content fragment.
    EXPECT_EQ(sorted(Listed(db(), SentByNumberList(days, {}, c.filter), "XXNR")), c.matches);
    EXPECT_EQ(sorted(Listed(db(), SentByContentList(days, c.filter), "XXNR")), c.matches);
    EXPECT_EQ(sorted(Listed(db(), InboxList(days, c.filter), "XXNR")), c.matches);
    // The number fragments: the same texts behind a prefix.
    EXPECT_EQ(sorted(Listed(db(), SentByNumberList(days, c.filter), "XXNR")), c.matches);
    EXPECT_EQ(sorted(Listed(db(), InboxList(days, {}, c.filter), "XXNR")), c.matches);
  }
  // Both fragments of the by-number list hold together.
  EXPECT_EQ(Listed(db(), SentByNumberList(days, "a_", "axb"), "XXNR"), std::vector<std::string>{});
}

// Rows whose type, flag or reply code has no dictionary entry are left out, not shown without a
// name.
TEST_F(RecordLists, ARowWithoutItsDictionaryNameIsNeverListed) {
  const TimePoint at = At("2024-03-02 10:00:00");
  StatusRowInsert(db()).Execute(kMsgImmediate, "13800000001", "known", at, kSendSubmitted, "");
  // Flag 9 and type 8 have no entries.
  StatusRowInsert(db()).Execute(kMsgImmediate, "13800000002", "no flag name", at, 9, "");
  StatusRowInsert(db()).Execute(8, "13800000003", "no type name", at, kSendSubmitted, "");
  InsertImmediateMessage(db(), "known", "13800000001", 1, at);
  InsertSendingMessage(db(), "no type name", "13800000001", 1, 8, std::nullopt, at, "{ID}");
  InboxRow in;
  in.XXNR = "known";
  InsertInboxMessage(db(), in, at);
  in.XXNR = "replied";
  InsertInboxMessage(db(), in, at);
  for (const InboxRow& r : test::SearchInbox(db()))
    if (r.XXNR == "replied") MarkInboxReplied(db(), r.GUID, at);
  // Deleting the replied entry hides the replied inbox row.
  ASSERT_EQ(DeleteDictionaryEntry(db(), kDictReplyFlag, kReplied), 1);

  const DayRange days = HistoryDays(at, at);
  using Texts = std::vector<std::string>;
  EXPECT_EQ(Listed(db(), SentByNumberList(days), "XXNR"), Texts{"known"});
  EXPECT_EQ(Listed(db(), SentByContentList(days), "XXNR"), Texts{"known"});
  EXPECT_EQ(Listed(db(), InboxList(days), "XXNR"), Texts{"known"});
  // The name column comes from the dictionary.
  EXPECT_EQ(Listed(db(), SentByNumberList(days), "FSMC"), Texts{"已提交"});
  EXPECT_EQ(Listed(db(), InboxList(days), "JSMC"), Texts{"未回复"});
}

TEST_F(RecordLists, ClearingARangeDeletesBothSentTablesOrTheInboxWithinItOnly) {
  for (const char* at :
       {"2024-02-29 23:59:59", "2024-03-01 00:00:00", "2024-03-07 23:59:58", "2024-03-07 23:59:59"})
    SeedEverywhere(at);
  // Of the four moments, only 03-01 00:00:00 and 03-07 23:59:58 fall within the range.
  const DayRange days = HistoryDays(At("2024-03-01 00:00:00"), At("2024-03-07 00:00:00"));
  const ClearedHistory cleared = ClearSentHistory(db(), days);
  EXPECT_EQ(cleared.messages, 2);
  // Both sent tables lose their two rows in the range. The inbox is left as it was until
  // ClearInbox clears it separately.
  EXPECT_EQ(cleared.statusRows, 2);
  EXPECT_EQ(Count(db(), "DXZX"), 2);
  EXPECT_EQ(Count(db(), "FSZT"), 2);
  EXPECT_EQ(Count(db(), "JSDX"), 4); // the inbox is its own page's
  EXPECT_EQ(ClearInbox(db(), days), 2);
  EXPECT_EQ(Count(db(), "JSDX", "JSSJ IN ('2024-02-29 23:59:59','2024-03-07 23:59:59')"), 2);
}

// A timed message still waiting at the gateway keeps its row (and with it
// the identifier that cancels it); sent, failed, interrupted and immediate
// rows of the range go.
TEST_F(RecordLists, ClearingHistoryKeepsTimedMessagesStillWaiting) {
  const TimePoint written = At("2024-03-02 10:00:00");
  const TimePoint later = At("2030-01-01 08:00:00");
  // Each timed message gets one flag. Only the waiting one must survive.
  for (const int flag : {kSendTimedWaiting, kSendSubmitted, kSendFailed, kSendInterrupted})
    InsertTimedMessage(db(), "flag " + std::to_string(flag), "13800000001\r\n", 1, flag, later, written,
                       "{ID-" + std::to_string(flag) + "}");
  InsertImmediateMessage(db(), "immediate", "13800000001", 1, written);
  const ClearedHistory cleared = ClearSentHistory(db(), HistoryDays(written, written));
  // The three finished timed rows plus the immediate one make four.
  EXPECT_EQ(cleared.messages, 4);
  EXPECT_EQ(Count(db(), "DXZX"), 1);
  EXPECT_EQ(Count(db(), "DXZX", "FSBZ=1 AND FSJG='{ID-1}'"), 1);
  EXPECT_EQ(Listed(db(), TimedMessageList(std::nullopt, std::nullopt), "FSJG"),
            std::vector<std::string>{"{ID-1}"});
}

// The export of a thousand status rows is byte for byte what sqlite3 prints
// for the same statement in tab mode (as GBK with CR LF line ends).
TEST_F(RecordLists, ExportMatchesSqlite3OnTheSameStatement) {
  // Without the sqlite3 program the comparison can't run, so the test is skipped.
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 program";
  {
    StatusRowInsert insert(db());
    const TimePoint base = At("2024-03-02 08:00:01");
    // Numbers step by 37, and every tenth row is a failed send.
    for (int i = 0; i < 1000; ++i)
      insert.Execute(i % 2, std::to_string(13800000000LL + i * 37), "第" + std::to_string(i) + "条 通知",
                     base + std::chrono::seconds(i * 7), i % 10 == 9 ? kSendFailed : kSendSubmitted,
                     i % 10 == 9 ? "发送失败" : "提交成功");
  }
  const DayRange days = HistoryDays(At("2024-03-01 00:00:00"), At("2024-03-03 00:00:00"));
  // The number fragment "3" must still leave more than 100 rows, which the check below requires.
  const ListQuery q = SentByNumberList(days, "3");
  RowSource source(db(), q);
  ExportFormat format;
  for (const char* field : {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG"})
    format.columns.push_back({field, {}});
  std::string gbk;
  // The export arrives in GBK pieces through the callback and is gathered here.
  const ExportResult result = WriteExport(source, format, [&](std::string_view bytes) { gbk += bytes; });
  ASSERT_GT(result.rows, 100);

  // The same statement in the sqlite3 shell, its parameters set there.
  const std::string script = store_.Home().Dir() + "export.sql";
  std::string sql = ".mode tabs\n";
  // Each binding is set in the shell as quoted text. std::get requires every binding value to hold
  // a string.
  for (const auto& [name, value] : q.bindings)
    sql += ".parameter set :" + name + " '" + std::get<std::string>(value) + "'\n";
  // The shell sorts by FSSJ newest first, the order the export is compared in.
  sql += "SELECT FSMC,DXMC,SJHM,XXNR,FSSJ,FSJG FROM (" + q.select + ") ORDER BY FSSJ DESC;\n";
  store_.Home().WriteFile("export.sql", sql);
  const std::string out = store_.Home().Dir() + "sqlite3.txt";
  ASSERT_EQ(std::system(("sqlite3 '" + db().Path() + "' < '" + script + "' > '" + out + "'").c_str()), 0);
  std::string expected;
  // The shell ends lines with LF. Adding CR before each one matches the export's CR LF.
  for (char ch : test::ReadFileBytes(out)) {
    if (ch == '\n') expected += '\r';
    expected += ch;
  }
  // The export is decoded from GBK first, since the shell's output is UTF-8.
  EXPECT_EQ(GbkToUtf8(gbk), expected);
}

} // namespace
} // namespace smevo
