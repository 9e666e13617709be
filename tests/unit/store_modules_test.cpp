// The store modules: each family's operations on a fresh store, the codes
// read back by natural key, and search texts that match themselves literally.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/error.h"
#include "store/customers.h"
#include "store/dictionary.h"
#include "store/groups.h"
#include "store/inbox.h"
#include "store/messages.h"
#include "store/phrases.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "store_queries.h"

namespace smevo {
namespace {

using test::Count;

// gtest builds a new fixture for every test, so each test works on its own StoreFixture and
// reaches its connection through db().
class StoreModules : public ::testing::Test {
protected:
  Database& db() { return store_.Db(); }
  test::StoreFixture store_;
};

// The same checks as the raw-SQL version of this test, but the rows are written through the module
// insert functions.
TEST_F(StoreModules, NewCodesAreReadBackByTheirNaturalKeys) {
  InsertCustomerGroup(db(), "华东区", 0);
  auto east = CustomerGroupCode(db(), "华东区", 0);
  ASSERT_TRUE(east.has_value());
  // The same name under another parent is another group; a quote is just a quote.
  InsertCustomerGroup(db(), "华东区", *east);
  InsertCustomerGroup(db(), "O'Brien", 0);
  auto nested = CustomerGroupCode(db(), "华东区", *east);
  ASSERT_TRUE(nested.has_value());
  EXPECT_NE(*nested, *east);
  EXPECT_TRUE(CustomerGroupCode(db(), "O'Brien", 0).has_value());
  EXPECT_FALSE(CustomerGroupCode(db(), "华东区", 99).has_value());

  InsertPhraseGroup(db(), "节日问候", 0);
  EXPECT_TRUE(PhraseGroupCode(db(), "节日问候", 0).has_value());
  // Customer groups and phrase groups live in different tables, so a customer group's name is not
  // found as a phrase group.
  EXPECT_FALSE(PhraseGroupCode(db(), "华东区", 0).has_value());

  CustomerRow zhang;
  zhang.KHXM = "张三";
  zhang.SJHM = "13800000001";
  InsertCustomer(db(), zhang);
  // The customer insert is the last insert on this connection, so its rowid is the code the mobile
  // look-up must return.
  EXPECT_EQ(CustomerCodeByMobile(db(), "13800000001"), db().LastInsertRowId());
  EXPECT_FALSE(CustomerCodeByMobile(db(), "13800000002").has_value());
}

TEST_F(StoreModules, TheFirstOfTwoEqualRowsGivesTheCode) {
  // The editors refuse a name the parent already has; should two exist all
  // the same, the read-back names the older group, as every look-up does.
  const std::int64_t first = InsertPhraseGroup(db(), "重复", 0);
  // The second insert does store a new row, as the count of two shows, but it reports the code
  // read back by name and parent, which is the first row's.
  EXPECT_EQ(InsertPhraseGroup(db(), "重复", 0), first);
  EXPECT_EQ(Count(db(), "DYLM"), 2);
  EXPECT_EQ(PhraseGroupCode(db(), "重复", 0), first);
  // Parent -1 matches no row, and a phrase group's name is unknown among customer groups.
  EXPECT_FALSE(PhraseGroupCode(db(), "重复", -1).has_value());
  EXPECT_FALSE(CustomerGroupCode(db(), "重复", 0).has_value());
}

TEST_F(StoreModules, CustomersAndTheirLinks) {
  const auto vip = InsertCustomerGroup(db(), "VIP", 0);
  const auto staff = InsertCustomerGroup(db(), "同事", 0);
  CustomerRow row;
  row.KHXM = "张三";
  row.SJHM = "13800000001";
  row.DZYJ = "蓝天科技";
  row.HYLX = 3;
  row.CSRQ = "1980-05-06";
  // The fixed clock makes the change date stamped on the customer known, checked below as ZHXGRQ;
  // SetClock({}) clears the override before the reads.
  SetClock([] { return FromLocal(2031, 1, 2, 3, 4, 5); });
  const auto zhang = InsertCustomer(db(), row);
  LinkCustomer(db(), zhang, vip);
  LinkCustomer(db(), zhang, staff);
  const auto li = test::SeedCustomer(db(), "李四", "13900000002", {staff});
  SetClock({});

  auto found = FindCustomer(db(), zhang);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->KHXM, "张三");
  EXPECT_EQ(found->DZYJ, "蓝天科技");
  EXPECT_EQ(found->HYLX, 3);
  EXPECT_EQ(found->CSRQ, "1980-05-06");
  EXPECT_EQ(found->ZHXGRQ, "2031-01-02 03:04:05");
  EXPECT_FALSE(FindCustomer(db(), 999).has_value());
  // vip was created and linked first, so the expected order holds both by link order and by group
  // code.
  EXPECT_EQ(GroupsOfCustomer(db(), zhang), (std::vector<std::int64_t>{vip, staff}));
  // Three links in all: zhang's two and the one SeedCustomer gives li.
  EXPECT_EQ(CustomerLinks(db()).size(), 3u);

  found->BZ = "老客户";
  found->SJHM = "13800000009";
  // One row changed; the new mobile number is seen at once by the look-up below.
  EXPECT_EQ(UpdateCustomer(db(), *found), 1);
  EXPECT_EQ(FindCustomer(db(), zhang)->BZ, "老客户");
  EXPECT_EQ(CustomerCodeByMobile(db(), "13800000009"), zhang);

  CustomerFilter inStaff;
  // Group 999 does not exist; a customer in any listed group matches, so the unknown code adds no
  // rows and both staff members come back.
  inStaff.groups = {staff, 999};
  auto staffRows = SearchCustomers(db(), inStaff);
  ASSERT_EQ(staffRows.size(), 2u);
  EXPECT_EQ(staffRows[0].KHDM, zhang); // by ascending code
  EXPECT_EQ(staffRows[1].KHDM, li);
  CustomerFilter byNumber;
  byNumber.mobilePrefix = "139";
  EXPECT_EQ(CountCustomers(db(), byNumber), 1);
  // 3900 occurs inside 13900000002 but not at its start, so the prefix filter counts nobody.
  byNumber.mobilePrefix = "3900"; // a prefix, not a substring
  EXPECT_EQ(CountCustomers(db(), byNumber), 0);
  CustomerFilter byIndustry;
  byIndustry.industry = 3;
  EXPECT_EQ(CountCustomers(db(), byIndustry), 1);
  // With no filter every customer counts: zhang and li.
  EXPECT_EQ(CountCustomers(db()), 2);

  auto names = CustomerNames(db());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].SJHM, "13900000002");
  EXPECT_EQ(names[1].KHXM, "李四");

  // Deleting customers takes their links along.
  EXPECT_EQ(DeleteCustomers(db(), {zhang, 999}), 1);
  EXPECT_EQ(Count(db(), "KHGL"), 1);
  EXPECT_EQ(Count(db(), "KHLB"), 1);
  // UnlinkCustomer removes li's remaining link and reports one row, leaving him with no groups.
  EXPECT_EQ(UnlinkCustomer(db(), li), 1);
  EXPECT_TRUE(GroupsOfCustomer(db(), li).empty());
}

TEST_F(StoreModules, GroupsOfBothForests) {
  const auto a = InsertCustomerGroup(db(), "A", 0);
  const auto b = InsertCustomerGroup(db(), "B", a);
  const auto p = InsertPhraseGroup(db(), "问候", 0);
  auto groups = CustomerGroups(db());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].LBDM, a);
  // groups[1] is B, whose parent is a; in this list the parent comes before its child.
  EXPECT_EQ(groups[1].SJLBDM, a);
  // The insert stamps a change date although none was passed to it.
  EXPECT_FALSE(groups[1].ZHXGRQ.empty());
  EXPECT_EQ(FindCustomerGroup(db(), b)->LBMC, "B");
  EXPECT_EQ(FindPhraseGroup(db(), p)->LMMC, "问候");
  EXPECT_EQ(PhraseGroups(db()).size(), 1u);
  EXPECT_EQ(DeleteCustomerGroup(db(), b), 1);
  EXPECT_FALSE(FindCustomerGroup(db(), b).has_value());
  EXPECT_EQ(DeletePhraseGroup(db(), p), 1);
  EXPECT_TRUE(PhraseGroups(db()).empty());
}

TEST_F(StoreModules, Phrases) {
  const auto greet = InsertPhraseGroup(db(), "问候", 0);
  SetClock([] { return FromLocal(2031, 1, 1, 8, 0, 0); });
  InsertPhrase(db(), greet, "新年快乐");
  SetClock([] { return FromLocal(2031, 1, 1, 9, 0, 0); });
  // Group 77 was never created, yet the phrase is still stored, as the list of two below shows.
  InsertPhrase(db(), 77, "生日快乐"); // a group that does not exist: ungrouped
  SetClock({});

  auto all = test::SearchPhrases(db());
  ASSERT_EQ(all.size(), 2u);
  // This phrase got the later clock time, so the newest-first order puts it at index 0.
  EXPECT_EQ(all[0].XXNR, "生日快乐"); // most recently changed first
  // 38 characters: 32 hex digits, four hyphens and the two braces around them.
  EXPECT_EQ(all[0].GUID.size(), 38u);
  test::PhraseFilter inGreet;
  inGreet.group = greet;
  // Only the first phrase belongs to greet; the ungrouped one is left out.
  EXPECT_EQ(test::CountPhrases(db(), inGreet), 1);

  // all[1] is the phrase in greet; the update is keyed by its GUID and changes its text.
  PhraseRow edit = all[1];
  edit.XXNR = "春节快乐";
  EXPECT_EQ(UpdatePhrase(db(), edit), 1);
  EXPECT_EQ(FindPhrase(db(), edit.GUID)->XXNR, "春节快乐");
  EXPECT_EQ(DeletePhrase(db(), edit.GUID), 1);
  EXPECT_FALSE(FindPhrase(db(), edit.GUID).has_value());
  // After the delete only the ungrouped phrase remains.
  EXPECT_EQ(test::CountPhrases(db()), 1);
}

TEST_F(StoreModules, MessagesAsTheComposeWindowRecordsThem) {
  const TimePoint written = FromLocal(2031, 3, 5, 9, 0, 0);
  // Recipients are CRLF-separated; their count, 2, is passed separately and read back as FSSL.
  InsertImmediateMessage(db(), "通知", "13800000001\r\n13800000002\r\n", 2, written);
  // Written a minute after the immediate message, with a send time and the identifier {ID}, in the
  // waiting state.
  InsertTimedMessage(db(), "定时", "13800000003\r\n", 1, kSendTimedWaiting, FromLocal(2031, 3, 6, 8, 30, 0),
                     written + std::chrono::minutes(1), "{ID}");

  auto rows = test::SearchMessages(db());
  ASSERT_EQ(rows.size(), 2u);
  // The timed row was written a minute later, so the newest-written-first order puts it first.
  const MessageRow& timed = rows[0]; // most recently written first
  EXPECT_EQ(timed.FSBZ, kSendTimedWaiting);
  EXPECT_EQ(timed.XXLX, kMsgTimed);
  EXPECT_EQ(timed.FSSJ, "2031-03-06 08:30:00");
  EXPECT_EQ(timed.FSJG, "{ID}");
  const MessageRow& now = rows[1];
  // An immediate message is stored as already submitted, with no send time and no identifier.
  EXPECT_EQ(now.FSBZ, kSendSubmitted);
  EXPECT_EQ(now.XXLX, kMsgImmediate);
  EXPECT_FALSE(now.FSSJ.has_value());
  EXPECT_FALSE(now.FSJG.has_value());
  EXPECT_EQ(now.ZHXGRQ, "2031-03-05 09:00:00");
  EXPECT_EQ(now.FSSL, 2);
  EXPECT_EQ(FindMessage(db(), now.GUID)->XXNR, "通知");

  test::MessageFilter f;
  f.writtenFrom = written;
  // The window runs from the immediate row's time up to, but not including, the timed row's, so
  // exactly one row counts.
  f.writtenBefore = written + std::chrono::minutes(1); // exclusive
  EXPECT_EQ(test::CountMessages(db(), f), 1);
  // The filter is reset so only the identifier narrows the next search.
  f = {};
  f.identifier = "{ID}";
  EXPECT_EQ(test::SearchMessages(db(), f).front().GUID, timed.GUID);
  EXPECT_EQ(DeleteMessage(db(), now.GUID), 1);
  EXPECT_EQ(test::CountMessages(db()), 1);
}

TEST_F(StoreModules, DueTimedMessagesAreThoseWaitingWhoseMinuteHasCome) {
  const TimePoint t = FromLocal(2031, 6, 1, 8, 30, 0);
  const std::string atStart =
      test::SeedTimedMessage(db(), "a", "13800000001", t - std::chrono::minutes(5), "{A}");
  const std::string inside =
      test::SeedTimedMessage(db(), "b", "13800000002", t - std::chrono::minutes(2), "{B}");
  const std::string atEnd = test::SeedTimedMessage(db(), "c", "13800000003", t, "{C}");
  // One second after t, so this row is not yet due and stays out of the result.
  test::SeedTimedMessage(db(), "d", "13800000004", t + std::chrono::seconds(1), "{D}");
  // An immediate row and a failed timed row in the window are not waiting.
  InsertImmediateMessage(db(), "e", "13800000005", 1, t);
  // A failed timed row is left out even though its send time is before t.
  InsertTimedMessage(db(), "f", "13800000006", 1, kSendFailed, t - std::chrono::minutes(1), t, "{F}");

  auto due = DueTimedMessages(db(), t); // FSSJ <= t, however long ago
  std::vector<std::string> guids;
  for (const auto& r : due)
    guids.push_back(r.GUID);
  // Both sides are sorted because only which rows are due is checked, not their order.
  std::sort(guids.begin(), guids.end());
  std::vector<std::string> expected{atStart, inside, atEnd};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(guids, expected);

  // Marking the row sent sets FSBZ to submitted, so it leaves the due list: three due rows become
  // two.
  EXPECT_EQ(MarkTimedSent(db(), inside), 1);
  EXPECT_EQ(FindMessage(db(), inside)->FSBZ, kSendSubmitted);
  // An unknown GUID changes no row.
  EXPECT_EQ(MarkTimedSent(db(), "{NO-SUCH-ROW}"), 0);
  EXPECT_EQ(DueTimedMessages(db(), t).size(), 2u);
}

TEST_F(StoreModules, CancelDeletesOnlyTheWaitingTimedRowOfThatIdentifier) {
  const TimePoint t = FromLocal(2031, 6, 1, 8, 30, 0);
  test::SeedTimedMessage(db(), "a", "13800000001", t, "{X}");
  const std::string sent = test::SeedTimedMessage(db(), "b", "13800000002", t, "{Y}");
  // Once marked sent, {Y}'s row is no longer waiting, so the cancel below must leave it.
  MarkTimedSent(db(), sent);
  // A failed row sharing the identifier {X} must survive the cancel of {X}.
  InsertTimedMessage(db(), "c", "13800000003", 1, kSendFailed, t, t, "{X}");

  EXPECT_EQ(DeleteWaitingTimedMessage(db(), "{Y}"), 0); // already sent
  // The identifier is bound as a value, so text with quotes and OR in it matches no identifier and
  // deletes nothing.
  EXPECT_EQ(DeleteWaitingTimedMessage(db(), "{X}' OR '1'='1"), 0);
  EXPECT_EQ(DeleteWaitingTimedMessage(db(), "{X}"), 1);
  // Three rows less the cancelled one leaves two.
  EXPECT_EQ(Count(db(), "DXZX"), 2);
  // The {X} row left is the failed one inserted directly, since the waiting one was deleted.
  EXPECT_EQ(Count(db(), "DXZX", "FSJG='{X}' AND FSBZ=2"), 1);
}

TEST_F(StoreModules, StatusRows) {
  {
    // The braces end the inserter's life before the rows are searched.
    StatusRowInsert insert(db());
    insert.Execute(kMsgImmediate, "13800000001", "通知", FromLocal(2031, 1, 1, 9, 0, 0), kSendSubmitted,
                   "发送成功");
    insert.Execute(kMsgTimed, "13800000002", "通知", FromLocal(2031, 1, 1, 10, 0, 0), kSendFailed,
                   "余额不足");
  }
  auto rows = test::SearchStatusRows(db());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].SJHM, "13800000002"); // latest first
  EXPECT_EQ(rows[0].CGBZ, kSendFailed);
  EXPECT_EQ(rows[0].FSJG, "余额不足");
  // ZT is not among Execute's arguments, yet it reads 0.
  EXPECT_EQ(rows[1].ZT, 0);
  EXPECT_EQ(rows[1].FSSJ, "2031-01-01 09:00:00");
  test::StatusFilter failed;
  failed.sendFlag = kSendFailed;
  EXPECT_EQ(test::CountStatusRows(db(), failed), 1);
  test::StatusFilter morning;
  morning.sentFrom = FromLocal(2031, 1, 1, 0, 0, 0);
  // Both the type and the upper time bound leave out the ten o'clock timed row, so one row counts.
  morning.sentBefore = FromLocal(2031, 1, 1, 10, 0, 0);
  morning.type = kMsgImmediate;
  EXPECT_EQ(test::CountStatusRows(db(), morning), 1);
  EXPECT_EQ(DeleteStatusRow(db(), rows[0].GUID), 1);
  EXPECT_EQ(test::CountStatusRows(db()), 1);
}

TEST_F(StoreModules, InboxRowsAndTheReplyMark) {
  InboxRow m;
  m.SJHM = "13800000001";
  m.XXNR = "在吗";
  m.YHSJ = "2031-01-01 09:59:00";
  m.SPCODE = "10657";
  {
    InboxInsert insert(db());
    // The time passed here becomes JSSJ, while YHSJ keeps the text set on the row.
    insert.Execute(m, FromLocal(2031, 1, 1, 10, 0, 0));
  }
  const std::string other =
      test::SeedInboxMessage(db(), "13900000002", "收到", FromLocal(2031, 1, 2, 10, 0, 0));
  auto rows = test::SearchInbox(db());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].GUID, other); // most recently stored first
  const InboxRow& first = rows[1];
  EXPECT_EQ(first.SPCODE, "10657");
  EXPECT_EQ(first.YHSJ, "2031-01-01 09:59:00");
  EXPECT_EQ(first.JSSJ, "2031-01-01 10:00:00");
  EXPECT_EQ(first.HFBZ, kNotReplied); // the column's default
  EXPECT_FALSE(first.HFSJ.has_value());

  // The reply time passed here is stored as HFSJ, and the flag moves to replied.
  EXPECT_EQ(MarkInboxReplied(db(), first.GUID, FromLocal(2031, 1, 3, 8, 0, 0)), 1);
  auto marked = FindInboxMessage(db(), first.GUID);
  EXPECT_EQ(marked->HFBZ, kReplied);
  EXPECT_EQ(marked->HFSJ, "2031-01-03 08:00:00");
  test::InboxFilter replied;
  replied.replyFlag = kReplied;
  EXPECT_EQ(test::CountInbox(db(), replied), 1);
  EXPECT_EQ(DeleteInboxMessage(db(), other), 1);
  EXPECT_EQ(test::CountInbox(db()), 1);
}

TEST_F(StoreModules, DictionarySeedAndEntries) {
  // The fixture's store is already seeded, since these entries are found before SeedDictionary is
  // called.
  EXPECT_EQ(FindDictionaryEntry(db(), kDictSendFlag, kSendTimedWaiting)->ZDMC, "等待发送");
  EXPECT_EQ(DictionaryEntries(db(), kDictReplyFlag).size(), 2u);
  // Seeding again adds nothing and leaves a renamed entry as it is.
  ASSERT_EQ(DeleteDictionaryEntry(db(), kDictIndustry, 1), 1);
  // Code 1 is re-added under a new name to see whether seeding overwrites it.
  InsertDictionaryEntry(db(), {kDictIndustry, 1, "零售业"});
  const auto before = Count(db(), "SJZD");
  SeedDictionary(db());
  EXPECT_EQ(Count(db(), "SJZD"), before);
  // Seeding kept both the row count and the renamed entry, so it did not replace the existing
  // entry.
  EXPECT_EQ(FindDictionaryEntry(db(), kDictIndustry, 1)->ZDMC, "零售业");
  auto industries = DictionaryEntries(db(), kDictIndustry);
  ASSERT_FALSE(industries.empty());
  EXPECT_EQ(industries[0].ZDDM, 0); // by ascending code
  // Code 10000 was never seeded, so nothing is found.
  EXPECT_FALSE(FindDictionaryEntry(db(), kDictIndustry, 10000).has_value());
}

TEST_F(StoreModules, DictionaryEntryByNameMatchesTheWholeNameWithinItsType) {
  InsertDictionaryEntry(db(), {kDictIndustry, 40, "O'Brien 100%"});
  auto found = FindDictionaryEntryByName(db(), kDictIndustry, "O'Brien 100%");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->ZDDM, 40);
  // A name that is only the start of the stored name does not match, since the whole name must be
  // equal.
  EXPECT_FALSE(FindDictionaryEntryByName(db(), kDictIndustry, "O'Brien").has_value());
  // "等待发送" is a send flag, not an industry.
  EXPECT_FALSE(FindDictionaryEntryByName(db(), kDictIndustry, "等待发送").has_value());
  EXPECT_EQ(FindDictionaryEntryByName(db(), kDictSendFlag, "等待发送")->ZDDM, kSendTimedWaiting);
}

TEST_F(StoreModules, AnOlderStoreGetsOnlyTheCodesAddedSinceItsVersion) {
  // A store as version 1 left it: no interrupted send flag; the operator has
  // deleted an industry.
  ASSERT_EQ(DeleteDictionaryEntry(db(), kDictSendFlag, kSendInterrupted), 1);
  ASSERT_EQ(DeleteDictionaryEntry(db(), kDictIndustry, 9), 1);
  // Setting user_version to 1 makes the next open treat this file as a version 1 store.
  db().Execute("PRAGMA user_version = 1");
  const std::string path = db().Path();
  // Reopening upgrades the store: the interrupted send flag is added back, while industry 9 stays
  // deleted, so only codes added after version 1 are restored.
  auto reopened = OpenStore(path);
  EXPECT_EQ(FindDictionaryEntry(*reopened, kDictSendFlag, kSendInterrupted)->ZDMC, "发送中断");
  EXPECT_FALSE(FindDictionaryEntry(*reopened, kDictIndustry, 9).has_value());
  EXPECT_EQ(Count(*reopened, "SJZD", "ZDLX='短信.发送标志'"), 4);
  Statement version = reopened->Prepare("PRAGMA user_version");
  ASSERT_TRUE(version.Step());
  // The upgrade also stamps the current schema version on the file.
  EXPECT_EQ(version.Int(0), kSchemaVersion);
}

TEST_F(StoreModules, CheckWritableRefusesAStoreThatCannotTakeAWriteAndChangesNothing) {
  EXPECT_NO_THROW(db().CheckWritable());
  // The probe leaves no transaction open behind it.
  EXPECT_FALSE(db().InTransaction());
  InsertImmediateMessage(db(), "a", "13800000001", 1, Now()); // still writable afterwards

  // A read-only URI connection to the same file: CheckWritable throws, no transaction is left
  // open, and reads still work.
  Database readOnly("file:" + db().Path() + "?mode=ro");
  EXPECT_THROW(readOnly.CheckWritable(), DatabaseError);
  EXPECT_FALSE(readOnly.InTransaction());
  EXPECT_EQ(test::CountMessages(readOnly), 1); // reading still works

  // Another connection holding the write lock beyond the busy time-out.
  Database::Transaction held(db());
  Database other(db().Path());
  other.Execute("PRAGMA busy_timeout = 50");
  // With a 50 ms busy time-out the second connection stops waiting for the lock the open
  // transaction holds, and CheckWritable throws.
  EXPECT_THROW(other.CheckWritable(), DatabaseError);
}

TEST_F(StoreModules, TheSendsMessageRowFromItsStartToItsEnd) {
  const TimePoint start = FromLocal(2031, 3, 5, 9, 0, 0);
  const TimePoint end = start + std::chrono::minutes(3);
  // A send in progress is recorded as interrupted from its start, which is why the search by
  // kSendInterrupted below finds both rows.
  InsertSendingMessage(db(), "通知", "13800000001\r\n13800000002\r\n", 2, kMsgImmediate, std::nullopt, start,
                       "{NOW}");
  InsertSendingMessage(db(), "定时", "13800000003\r\n", 1, kMsgTimed, FromLocal(2031, 3, 6, 8, 30, 0), start,
                       "{LATER}");
  test::MessageFilter interrupted;
  interrupted.sendFlag = kSendInterrupted;
  auto rows = test::SearchMessages(db(), interrupted);
  ASSERT_EQ(rows.size(), 2u);
  for (const MessageRow& row : rows) {
    EXPECT_EQ(row.ZHXGRQ, "2031-03-05 09:00:00");
    EXPECT_EQ(row.FSJG, row.XXLX == kMsgTimed ? "{LATER}" : "{NOW}");
    // Only the timed row carries a send time; the immediate one was given std::nullopt.
    EXPECT_EQ(row.FSSJ.has_value(), row.XXLX == kMsgTimed);
  }

  // The checks below show the last argument at work: false leaves FSJG null, while true keeps the
  // identifier.
  EXPECT_EQ(CompleteSendingMessage(db(), "{NOW}", kSendSubmitted, end, false), 1);
  EXPECT_EQ(CompleteSendingMessage(db(), "{LATER}", kSendTimedWaiting, end, true), 1);
  EXPECT_EQ(CompleteSendingMessage(db(), "{LATER}", kSendTimedWaiting, end, true), 0); // only once
  EXPECT_EQ(CompleteSendingMessage(db(), "{NONE}", kSendSubmitted, end, false), 0);
  // The end time replaces ZHXGRQ: 09:00 plus three minutes gives 09:03.
  EXPECT_EQ(Count(db(), "DXZX",
                  "FSBZ=0 AND XXLX=0 AND FSJG IS NULL AND FSSJ IS NULL AND FSSL=2 "
                  "AND ZHXGRQ='2031-03-05 09:03:00'"),
            1);
  EXPECT_EQ(Count(db(), "DXZX",
                  "FSBZ=1 AND XXLX=1 AND FSJG='{LATER}' AND FSSJ='2031-03-06 08:30:00' "
                  "AND ZHXGRQ='2031-03-05 09:03:00'"),
            1);
}

TEST_F(StoreModules, SearchTextsMatchThemselvesLiterally) {
  // Each search text is stored in a row of its own beside look-alikes that a
  // wildcard, a quote or an escape would also match.
  const std::vector<std::string> texts{"100%", "1000", "a_b", "axb", "O'Brien", "OBrien", "C:\\dir", "C:dir"};
  const auto group = InsertPhraseGroup(db(), "g", 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each customer gets its own number, 13800000000 plus the index, so every number starts with
    // 1380000000.
    test::SeedCustomer(db(), texts[i], std::to_string(13800000000LL + static_cast<long long>(i)));
    InsertPhrase(db(), group, "前" + texts[i] + "后");
    // Every text is also stored as an immediate message's content and as an inbox message, so each
    // family's search meets the same look-alikes.
    InsertImmediateMessage(db(), texts[i], "13800000001", 1, Now());
    test::SeedInboxMessage(db(), "13800000001", texts[i]);
  }
  for (const char* wanted : {"100%", "a_b", "O'Brien", "C:\\dir", "%", "_", "\\"}) {
    SCOPED_TRACE(wanted);
    // The expected count comes from a plain substring search: % occurs only in 100%, so one match,
    // and _ only in a_b.
    std::size_t expected = 0;
    for (const auto& t : texts)
      if (t.find(wanted) != std::string::npos) ++expected;
    // Each search text must occur at least once, or a count of zero would pass without testing
    // anything.
    ASSERT_GT(expected, 0u);

    CustomerFilter c;
    c.nameContains = wanted;
    auto customers = SearchCustomers(db(), c);
    EXPECT_EQ(customers.size(), expected);
    for (const auto& r : customers)
      EXPECT_NE(r.KHXM.find(wanted), std::string::npos) << r.KHXM;
    test::PhraseFilter p;
    p.contentContains = wanted;
    EXPECT_EQ(test::CountPhrases(db(), p), static_cast<std::int64_t>(expected));
    test::MessageFilter m;
    m.contentContains = wanted;
    EXPECT_EQ(test::CountMessages(db(), m), static_cast<std::int64_t>(expected));
    test::InboxFilter in;
    in.contentContains = wanted;
    EXPECT_EQ(test::CountInbox(db(), in), static_cast<std::int64_t>(expected));
  }
  // A number prefix with a wildcard in it matches nothing here.
  CustomerFilter prefix;
  // If _ were a wildcard this would match all eight numbers; taken literally it matches none,
  // since no number holds an underscore.
  prefix.mobilePrefix = "1380000000_";
  EXPECT_EQ(CountCustomers(db(), prefix), 0);
  prefix.mobilePrefix = "%";
  EXPECT_EQ(CountCustomers(db(), prefix), 0);
  prefix.mobilePrefix = "1380000000";
  // The plain ten-digit prefix matches all eight customers.
  EXPECT_EQ(CountCustomers(db(), prefix), static_cast<std::int64_t>(texts.size()));
}

} // namespace
} // namespace smevo
