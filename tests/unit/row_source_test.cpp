#include "store/row_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/error.h"
#include "app/file_replace.h"
#include "app/gbk.h"
#include "app/globals.h"
#include "sent_rows_seed.h"
#include "store/list_export.h"
#include "store/schema.h"
#include "test_support.h"

namespace smevo {
namespace {

constexpr const char* kFrom = "2024-03-01";
constexpr const char* kTo = "2024-03-31 23:59:59";

class RowSourceTest : public ::testing::Test {
protected:
  RowSourceTest() : db_(OpenStore()) {}

  // Reads every row left, block by block, as rows of texts.
  static std::vector<std::vector<std::string>> ReadAll(RowSource& source, std::size_t blockRows = 256) {
    std::vector<std::vector<std::string>> rows;
    while (!source.AtEnd()) {
      RowBlock block = source.Fetch(blockRows);
      for (std::size_t r = 0; r < block.Rows(); ++r) {
        rows.emplace_back();
        for (std::size_t c = 0; c < block.Columns(); ++c)
          rows.back().emplace_back(block.Cell(r, c));
      }
    }
    return rows;
  }

  std::vector<std::string> Column(RowSource& source, const char* name) {
    const int index = source.ColumnIndex(name);
    std::vector<std::string> values;
    for (auto& row : ReadAll(source))
      values.push_back(row[static_cast<std::size_t>(index)]);
    return values;
  }

  test::TempHome home_;
  std::unique_ptr<Database> db_;
};

TEST_F(RowSourceTest, HandsRowsOverInBlocksInTheStatementsOrder) {
  seed::SeedSentMessages(*db_, 5, 200); // 1000 status rows, 20 failed
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  EXPECT_EQ(source.Count(), 1000); // nothing opened or read for the count
  EXPECT_TRUE(source.AtEnd());

  source.Open();
  std::vector<std::size_t> sizes;
  std::vector<std::string> times;
  while (!source.AtEnd()) {
    RowBlock block = source.Fetch();
    sizes.push_back(block.Rows());
    for (std::size_t r = 0; r < block.Rows(); ++r)
      times.emplace_back(block.Cell(r, static_cast<std::size_t>(source.ColumnIndex("FSSJ"))));
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 256, 232}));
  EXPECT_EQ(source.Fetched(), 1000);
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend())); // newest first
  EXPECT_EQ(times.front(), "2024-03-01 08:04:00");
  EXPECT_EQ(source.Fetch().Rows(), 0u);

  // Dictionary names come from the joins; a status without a name is not listed.
  source.Open();
  auto rows = ReadAll(source);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r[0] == "发送失败"; }), 20);
  EXPECT_EQ(rows[0][1], "即时短信");
  seed::InsertStatusRows(*db_, {{9, "13900000000", "无名类型", "2024-03-02 00:00:00", 0, "提交成功"}});
  EXPECT_EQ(source.Count(), 1000);
}

TEST_F(RowSourceTest, OrdersOnlyByDeclaredColumns) {
  seed::InsertStatusRows(*db_, {{0, "13900000003", "c", "2024-03-02 10:00:00", 0, "提交成功"},
                                {0, "13900000001", "a", "2024-03-02 11:00:00", 2, "发送失败"},
                                {0, "13900000002", "b", "2024-03-02 09:00:00", 0, "提交成功"}});
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open({{"sjhm", false}}); // names match without regard to case
  EXPECT_EQ(source.Order(), (std::vector<SortKey>{{"SJHM", false}}));
  EXPECT_EQ(Column(source, "SJHM"), (std::vector<std::string>{"13900000001", "13900000002", "13900000003"}));
  source.Open({{"XXNR", true}});
  EXPECT_EQ(Column(source, "XXNR"), (std::vector<std::string>{"c", "b", "a"}));
  source.Open(); // the statement's own order again
  EXPECT_EQ(Column(source, "XXNR"), (std::vector<std::string>{"a", "c", "b"}));

  // Anything but a declared column is refused before any statement text is built.
  for (const char* bad : {"ZT", "FSSJ DESC", "SJHM; DELETE FROM FSZT", "1", "", "[SJHM]"})
    EXPECT_THROW(source.Open({{bad, false}}), std::invalid_argument) << bad;
  EXPECT_EQ(source.Count(), 3);

  ListQuery q = seed::StatusListQuery(kFrom, kTo);
  q.columns.push_back("X Y");
  EXPECT_THROW(RowSource(*db_, q), std::invalid_argument);
  q = seed::StatusListQuery(kFrom, kTo);
  q.order = {{"ZT", false}};
  EXPECT_THROW(RowSource(*db_, q), std::invalid_argument);
  q = seed::StatusListQuery(kFrom, kTo);
  q.key = "ZT";
  EXPECT_THROW(RowSource(*db_, q), std::invalid_argument);

  // A declared column the statement does not return fails at the store, not
  // as a text of its name.
  q = seed::StatusListQuery(kFrom, kTo);
  q.columns.push_back("NOPE");
  RowSource missing(*db_, q);
  EXPECT_THROW(missing.Open(), DatabaseError);
  EXPECT_TRUE(missing.AtEnd());
}

TEST_F(RowSourceTest, BindsEveryKindOfValueAndRefusesUnknownNames) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "a", "2024-03-02 10:00:00", 0, "提交成功"},
                                {1, "13900000002", "b", "2024-03-02 11:00:00", 0, "提交成功"}});
  ListQuery q;
  q.select = "SELECT SJHM, XXLX, FSJG FROM FSZT WHERE XXLX=:T AND SJHM LIKE :N ESCAPE '\\' AND "
             "(:NOTHING IS NULL);";
  q.bindings = {{"T", std::int64_t{1}}, {"N", LikeContains("0000")}, {"NOTHING", nullptr}};
  q.columns = {"SJHM", "XXLX"};
  RowSource source(*db_, q);
  source.Open();
  auto rows = ReadAll(source);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"13900000002", "1"}));
  EXPECT_EQ(source.Count(), 1);

  q.bindings.push_back({"MISSING", std::string("x")});
  RowSource wrong(*db_, q);
  EXPECT_THROW(wrong.Open(), DatabaseError);
}

TEST_F(RowSourceTest, TitleClicksAlternateAcrossAllLists) {
  seed::InsertStatusRows(*db_, {{0, "13900000002", "b", "2024-03-02 10:00:00", 0, "提交成功"},
                                {0, "13900000001", "a", "2024-03-02 11:00:00", 0, "提交成功"},
                                {0, "13900000003", "c", "2024-03-02 09:00:00", 0, "提交成功"}});
  RowSource first(*db_, seed::StatusListQuery(kFrom, kTo));
  RowSource second(*db_, seed::StatusListQuery(kFrom, kTo));
  ASSERT_FALSE(TitleSortAscending.load()); // cleared at start

  first.Open({TitleClickOrder("SJHM")}); // first click of the program: ascending, flag set
  EXPECT_TRUE(TitleSortAscending.load());
  EXPECT_EQ(Column(first, "SJHM"), (std::vector<std::string>{"13900000001", "13900000002", "13900000003"}));

  second.Open({TitleClickOrder("XXNR")}); // another list's click: descending, flag cleared
  EXPECT_FALSE(TitleSortAscending.load());
  EXPECT_EQ(Column(second, "XXNR"), (std::vector<std::string>{"c", "b", "a"}));

  first.Open({TitleClickOrder("SJHM")}); // the same column again: ascending again
  EXPECT_EQ(first.Order(), (std::vector<SortKey>{{"SJHM", false}}));
  EXPECT_TRUE(TitleSortAscending.load());
}

TEST_F(RowSourceTest, ReleasedReadResumesAfterTheRowsHandedOver) {
  seed::SeedSentMessages(*db_, 3, 200);
  RowSource straight(*db_, seed::StatusListQuery(kFrom, kTo));
  straight.Open({{"SJHM", false}});
  const auto expected = ReadAll(straight, 100);

  RowSource released(*db_, seed::StatusListQuery(kFrom, kTo));
  released.Open({{"SJHM", false}});
  EXPECT_EQ(released.Fetch(0).Rows(), 0u);
  RowBlock block = released.Fetch(250);
  std::vector<std::vector<std::string>> rows;
  released.Release();
  // The snapshot is gone: this connection writes although another one wrote
  // since the read began.
  {
    Database other(db_->Path());
    other.Execute("UPDATE SJZD SET ZDMC=ZDMC WHERE ZDLX='系统.行业类型'");
  }
  db_->Execute("UPDATE SJZD SET ZDMC=ZDMC WHERE ZDLX='系统.行业类型'");
  for (std::size_t r = 0; r < block.Rows(); ++r)
    rows.push_back({std::string(block.Cell(r, 2))});
  for (auto& row : ReadAll(released, 100))
    rows.push_back({row[2]});
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i][0], expected[i][2]) << i;
  EXPECT_FALSE(released.Changed());

  // A row that arrives before the position: the source says so instead of
  // handing over a shifted list.
  released.Open();
  released.Fetch(10);
  released.Release();
  seed::InsertStatusRows(*db_, {{0, "13900000009", "newest", "2024-03-05 10:00:00", 0, "提交成功"}});
  EXPECT_EQ(released.Fetch().Rows(), 0u);
  EXPECT_TRUE(released.Changed());
  EXPECT_TRUE(released.AtEnd());
  released.Open();
  EXPECT_FALSE(released.Changed());
  EXPECT_EQ(released.Fetch(1).Cell(0, 3), "newest");
}

TEST_F(RowSourceTest, AFailedReadEndsTheListWhereItStands) {
  seed::SeedSentMessages(*db_, 1, 400);
  ListQuery q;
  // abs() of the smallest integer fails at run time: on the 300th row of
  // the table's own order (no ORDER BY, so nothing is evaluated ahead).
  q.select = "SELECT SJHM, CASE WHEN rowid=300 THEN abs(-9223372036854775807-1) ELSE 0 END AS BAD FROM FSZT";
  q.columns = {"SJHM", "BAD"};
  RowSource source(*db_, q);
  source.Open();
  EXPECT_EQ(source.Fetch(256).Rows(), 256u);
  EXPECT_THROW(source.Fetch(256), DatabaseError);
  EXPECT_TRUE(source.AtEnd());
  EXPECT_EQ(source.Fetch(256).Rows(), 0u);
  EXPECT_EQ(source.Fetched(), 256);
}

TEST(RowBlockTest, KeepsRepeatedCellsOnceAndReadsThemBack) {
  RowBlock block(3);
  const std::string content(1000, 'x');
  block.AddRow({"a", content, "1"});
  block.AddRow({"b", content, "1"});
  block.AddRow({"c", content, ""});
  block.AddRow({"d", content, ""});
  EXPECT_EQ(block.Rows(), 4u);
  EXPECT_EQ(block.Cell(1, 0), "b");
  EXPECT_EQ(block.Cell(2, 1), content);
  EXPECT_EQ(block.Cell(2, 2), "");
  EXPECT_LT(block.Bytes(), 3 * content.size()); // the long text is held once, not four times
  EXPECT_THROW(block.AddRow({"a", "b"}), std::invalid_argument);
  const std::string huge(70000, 'y'); // a length taking three bytes
  block.AddRow({"", huge, "e"});
  EXPECT_EQ(block.Cell(4, 1), huge);
  EXPECT_EQ(block.Cell(4, 0), "");
  EXPECT_EQ(block.Cell(3, 1), content);
}

TEST(CellFormatTest, ShowsDatesTimesAndNamesAsTheListsDo) {
  CellFormat text;
  EXPECT_EQ(text.Apply("2024-03-01 00:00:00"), "2024-03-01 00:00:00");
  CellFormat date{CellFormat::Kind::DateTime, {}};
  EXPECT_EQ(date.Apply("2024-03-01 00:00:00"), "2024-03-01");
  EXPECT_EQ(date.Apply("2024-03-01 00:00:01"), "2024-03-01 00:00:01");
  EXPECT_EQ(date.Apply("2024-03-01"), "2024-03-01");
  EXPECT_EQ(date.Apply(""), "");
  CellFormat names{CellFormat::Kind::Names, {{"0", "未回复"}, {"1", "已回复"}}};
  EXPECT_EQ(names.Apply("1"), "已回复");
  EXPECT_EQ(names.Apply("7"), "7");
}

// ---------------------------------------------------------------- export

class ListExportTest : public RowSourceTest {
protected:
  ExportFormat ByNumber() {
    ExportFormat f;
    for (const char* field : {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG"})
      f.columns.push_back({field, {}});
    f.columns[4].format.kind = CellFormat::Kind::DateTime;
    return f;
  }
  std::string Path() const { return home_.Dir() + "export.txt"; }
  // Files the export left beside the target, other than the target.
  int Leftovers() const {
    int n = 0;
    for (auto& entry : std::filesystem::directory_iterator(home_.Dir()))
      n += entry.path().filename().string().rfind("export.txt.", 0) == 0;
    return n;
  }
};

TEST_F(ListExportTest, WritesGbkTabsAndCrLfByteExact) {
  seed::InsertStatusRows(*db_, {
                                   {0, "13900000001", "中文内容", "2024-03-02 10:00:00", 0, "提交成功"},
                                   {1, "13900000002", "a\tb\r\nc", "2024-03-02 00:00:00", 2, ""},
                                   {0, "13900000003", "", "2024-03-01 00:00:01", 0, "x"},
                               });
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open();
  source.Fetch(2); // where the list stands plays no part: the export starts at the first row
  const ExportResult result = ExportToFile(source, ByNumber(), Path());
  EXPECT_EQ(result.rows, 3);
  EXPECT_FALSE(result.replacedCharacters);

  const std::string expected =
      Utf8ToGbk("已提交\t即时短信\t13900000001\t中文内容\t2024-03-02 10:00:00\t提交成功\r\n"
                "发送失败\t定时短信\t13900000002\ta\tb\r\nc\t2024-03-02\t\r\n"
                "已提交\t即时短信\t13900000003\t\t2024-03-01 00:00:01\tx\r\n");
  const std::string bytes = test::ReadFileBytes(Path());
  EXPECT_EQ(bytes, expected);
  EXPECT_NE(bytes.find("\xD6\xD0\xCE\xC4\xC4\xDA\xC8\xDD"), std::string::npos); // 中文内容 in GBK
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\t'), 3 * 5 + 1);           // plus the one inside a value

  // Five columns make four TABs a line; a title line comes first when asked.
  ExportFormat five = ByNumber();
  five.columns.pop_back();
  five.titles = {"发送标志", "短信类型", "手机号码", "短信内容", "发送时间"};
  source.Open({{"SJHM", true}}); // the list's current order is the file's
  ExportToFile(source, five, Path());
  EXPECT_EQ(test::ReadFileBytes(Path()),
            Utf8ToGbk("发送标志\t短信类型\t手机号码\t短信内容\t发送时间\r\n"
                      "已提交\t即时短信\t13900000003\t\t2024-03-01 00:00:01\r\n"
                      "发送失败\t定时短信\t13900000002\ta\tb\r\nc\t2024-03-02\r\n"
                      "已提交\t即时短信\t13900000001\t中文内容\t2024-03-02 10:00:00\r\n"));
}

TEST_F(ListExportTest, EmptyListWritesNoFileAndKeepsAnExistingOne) {
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open();
  EXPECT_EQ(ExportToFile(source, ByNumber(), Path()).rows, 0);
  EXPECT_FALSE(std::filesystem::exists(Path()));
  home_.WriteFile("export.txt", "old");
  EXPECT_EQ(ExportToFile(source, ByNumber(), Path()).rows, 0);
  EXPECT_EQ(test::ReadFileBytes(Path()), "old");
  EXPECT_EQ(Leftovers(), 0);
}

// An export replaces the operator's file as the operator has it: an existing
// file keeps its mode (a 0600 list of numbers stays private), a symbolic
// link is written through to the file it names and stays a link.
TEST_F(ListExportTest, ExistingFileKeepsItsModeAndALinkIsWrittenThrough) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "x", "2024-03-02 10:00:00", 0, "提交成功"}});
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open();
  ExportFormat f;
  f.columns = {{"SJHM", {}}};
  auto mode = [](const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  const mode_t mask = ::umask(022);
  for (const mode_t m : {0600, 0640, 0666}) {
    home_.WriteFile("export.txt", "old");
    ASSERT_EQ(::chmod(Path().c_str(), m), 0);
    ExportToFile(source, f, Path());
    EXPECT_EQ(mode(Path()), m);
    EXPECT_EQ(test::ReadFileBytes(Path()), "13900000001\r\n");
  }
  std::filesystem::remove(Path());
  ExportToFile(source, f, Path());
  EXPECT_EQ(mode(Path()), 0644u); // a new file: 0644 less the umask

  // A relative link into a sub-directory, through a second link.
  std::filesystem::create_directory(home_.Dir() + "lists");
  home_.WriteFile("lists/target.txt", "old");
  ASSERT_EQ(::chmod((home_.Dir() + "lists/target.txt").c_str(), 0600), 0);
  std::filesystem::create_symlink("target.txt", home_.Dir() + "lists/inner");
  std::filesystem::remove(Path());
  std::filesystem::create_symlink("lists/inner", Path());
  ExportToFile(source, f, Path());
  EXPECT_TRUE(std::filesystem::is_symlink(Path()));
  EXPECT_TRUE(std::filesystem::is_symlink(home_.Dir() + "lists/inner"));
  EXPECT_EQ(test::ReadFileBytes(home_.Dir() + "lists/target.txt"), "13900000001\r\n");
  EXPECT_EQ(mode(home_.Dir() + "lists/target.txt"), 0600u);
  // A dangling link makes the file it names.
  std::filesystem::remove(home_.Dir() + "lists/target.txt");
  ExportToFile(source, f, Path());
  EXPECT_EQ(test::ReadFileBytes(home_.Dir() + "lists/target.txt"), "13900000001\r\n");
  ::umask(mask);
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(ListExportTest, CharactersGbkLacksBecomeQuestionMarks) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "好😀", "2024-03-02 10:00:00", 0, "提交成功"}});
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open();
  ExportFormat f;
  f.columns = {{"XXNR", {}}, {"SJHM", {}}};
  const ExportResult result = ExportToFile(source, f, Path());
  EXPECT_TRUE(result.replacedCharacters);
  EXPECT_EQ(test::ReadFileBytes(Path()), Utf8ToGbk("好?\t13900000001\r\n"));

  f.columns.push_back({"ZT", {}});
  EXPECT_THROW(ExportToFile(source, f, Path()), std::invalid_argument);
}

TEST_F(ListExportTest, ThousandsOfRowsStreamInOrderAcrossBlocks) {
  seed::SeedSentMessages(*db_, 4, 300);
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open({{"SJHM", false}});
  ExportFormat f;
  f.columns = {{"SJHM", {}}};
  std::vector<std::size_t> writes;
  std::string all;
  WriteExport(source, f, [&](std::string_view bytes) {
    writes.push_back(bytes.size());
    all += bytes;
  });
  EXPECT_EQ(writes.size(), 5u); // 1200 rows in blocks of 256
  source.Open({{"SJHM", false}});
  std::string expected;
  for (auto& number : Column(source, "SJHM"))
    expected += number + "\r\n";
  EXPECT_EQ(all, expected);
}

TEST_F(ListExportTest, FailedWriteLeavesNoFileBehind) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "x", "2024-03-02 10:00:00", 0, "提交成功"}});
  RowSource source(*db_, seed::StatusListQuery(kFrom, kTo));
  source.Open();
  EXPECT_THROW(ExportToFile(source, ByNumber(), home_.Dir() + "missing/export.txt"), IoError);
  ExportToFile(source, ByNumber(), Path());
  EXPECT_EQ(Leftovers(), 0);

  // An abandoned replacement leaves the old file and no temporary one.
  home_.WriteFile("export.txt", "old");
  std::string temp;
  {
    FileReplacement file(Path());
    temp = file.TemporaryPath();
    file.Write("new");
    EXPECT_TRUE(std::filesystem::exists(temp));
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(test::ReadFileBytes(Path()), "old");
  {
    FileReplacement file(Path());
    file.Write("new");
    file.Commit();
    EXPECT_THROW(file.Write("more"), IoError);
  }
  EXPECT_EQ(test::ReadFileBytes(Path()), "new");
}

} // namespace
} // namespace smevo
