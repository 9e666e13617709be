// The list pattern end to end: a small page built on ListPage the way every
// list window is (copy SampleHistoryPage to start a new one), over a few
// thousand status rows.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <set>

#include "app/gbk.h"
#include "app/globals.h"
#include "gui_fixture.h"
#include "sent_rows_seed.h"
#include "store/schema.h"
#include "ui/common/list_page.h"
#include "ui/common/widgets.h"

namespace smevo::test {
namespace {

using ui::ListColumn;

// ---- the example page ------------------------------------------------------
// A list window is a column table, a query and its filters; the buttons call
// the base's operations with the page's texts.
class SampleHistoryPage : public ui::ListPage {
public:
  SampleHistoryPage(Database& db, QWidget* parent = nullptr)
      : ListPage(db, QStringLiteral("短信中心——查看历史短信"), parent), db_(db) {
    auto* query = ui::MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
    auto* remove = ui::MakeButton(this, "Button_DeleteRecord", QStringLiteral("删除当前记录(&D)"), "delete");
    auto* save = ui::MakeButton(this, "Button_Export", QStringLiteral("导出(&P)"), "export");
    for (QPushButton* b : {query, remove, save})
      ToolRow()->addWidget(b);
    ToolRow()->addStretch(1);

    FilterRow()->addWidget(new QLabel(QStringLiteral("手机号码"), this));
    number_ = new QLineEdit(this);
    number_->setObjectName("RzEdit2");
    FilterRow()->addWidget(number_);
    FilterRow()->addStretch(1);

    CellFormat dateTime{CellFormat::Kind::DateTime, {}};
    AddGrid("RzDBGrid_MX",
            {{"FSMC", QStringLiteral("发送标志"), 80},
             {"DXMC", QStringLiteral("短信类型"), 80},
             {"SJHM", QStringLiteral("手机号码"), 122, Qt::AlignCenter},
             {"XXNR", QStringLiteral("短信内容"), 442},
             {"FSSJ", QStringLiteral("发送时间"), 127, Qt::AlignLeft | Qt::AlignVCenter, dateTime},
             {"FSJG", QStringLiteral("状态描述"), 177},
             {"GUID", QString()}});
    SetOpenFailurePrefix(QStringLiteral("打开历史短信表失败："));
    SetCountText([](int current, std::int64_t total) {
      return QStringLiteral("第 %1 条/共 %2 条").arg(current + 1).arg(total);
    });

    connect(query, &QPushButton::clicked, this, &SampleHistoryPage::Query);
    connect(remove, &QPushButton::clicked, this, [this] {
      DeleteCurrentRow({.question = QStringLiteral("您是否真的要删除当前记录？"),
                        .title = ui::kTitleHint,
                        .remove = [this](const std::string& guid) {
                          db_.Prepare("DELETE FROM FSZT WHERE GUID=:GUID").Bind("GUID", guid).Execute();
                        }});
    });
    connect(save, &QPushButton::clicked, this, [this] {
      ExportFormat format;
      for (const char* field : {"FSMC", "DXMC", "SJHM", "XXNR", "FSSJ", "FSJG"})
        format.columns.push_back({field, {}});
      format.columns[4].format.kind = CellFormat::Kind::DateTime;
      ExportRows(
          {.dialog = {QStringLiteral("导出"), QStringLiteral("导出文件(*.txt)"), QStringLiteral("txt"), {}},
           .format = std::move(format),
           .failurePrefix = QStringLiteral("导出数据失败：")});
    });
  }

  void Query() {
    RunQuery(
        seed::StatusListQuery("2024-03-01", "2024-03-31 23:59:59", number_->text().trimmed().toStdString()));
  }

private:
  Database& db_;
  QLineEdit* number_;
};

// ---- helpers ---------------------------------------------------------------

// Scrolls to the end until the grid has fetched every row; returns the
// number of blocks that arrived.
int ScrollToEnd(QTableView* grid) {
  int blocks = 0;
  auto counter = QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, [&] { ++blocks; });
  for (int scrolls = 0; grid->model()->canFetchMore({}) && scrolls < 1000; ++scrolls) {
    grid->scrollToBottom();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QApplication::processEvents();
  }
  QObject::disconnect(counter);
  return blocks;
}

QString Cell(QTableView* grid, int row, int column) {
  return grid->model()->index(row, column).data().toString();
}

class ListModelTest : public GuiTest {
protected:
  ListModelTest() : db_(OpenStore()) {}

  std::unique_ptr<SampleHistoryPage> ShownPage() {
    auto page = std::make_unique<SampleHistoryPage>(*db_);
    page->resize(1000, 600);
    page->show();
    page->Query();
    QApplication::processEvents();
    return page;
  }

  std::vector<std::string> StoreColumn(const std::string& sql) {
    std::vector<std::string> values;
    Statement st = db_->Prepare(sql);
    while (st.Step())
      values.push_back(st.Text(0));
    return values;
  }

  std::unique_ptr<Database> db_;
};

TEST_F(ListModelTest, ThousandsOfRowsArriveInBlocksAsTheGridScrolls) {
  seed::SeedSentMessages(*db_, 12, 250); // 3000 rows
  auto page = ShownPage();
  QTableView* grid = Child<QTableView>(page.get(), "RzDBGrid_MX");
  ASSERT_NE(grid, nullptr);
  ui::ListModel* model = page->Model();
  EXPECT_EQ(model->rowCount(), 256); // a screenful and more, not the list
  EXPECT_TRUE(model->canFetchMore({}));
  EXPECT_EQ(page->CurrentRow(), 0);
  ASSERT_TRUE(
      WaitUntil([&] { return Child<QLabel>(page.get(), "Label_TJ")->text() == "第 1 条/共 3000 条"; }));
  EXPECT_EQ(model->rowCount(), 256); // counted without reading

  EXPECT_EQ(ScrollToEnd(grid), 11); // 3000 = 11 more blocks of up to 256
  ASSERT_EQ(model->rowCount(), 3000);
  EXPECT_FALSE(model->canFetchMore({}));

  // The rows are the statement's, in its order (newest first), shown through the column table.
  const auto numbers = StoreColumn("SELECT SJHM FROM FSZT ORDER BY FSSJ DESC, rowid");
  std::set<std::string> inGrid;
  for (int r = 0; r < 3000; ++r)
    inGrid.insert(Cell(grid, r, 2).toStdString());
  EXPECT_EQ(inGrid, std::set<std::string>(numbers.begin(), numbers.end()));
  EXPECT_EQ(Cell(grid, 0, 4), "2024-03-01 08:11:00");
  EXPECT_EQ(Cell(grid, 2999, 4), "2024-03-01 08:00:00");
  int failed = 0;
  for (int r = 0; r < 3000; ++r)
    failed += Cell(grid, r, 0) == "发送失败";
  EXPECT_EQ(failed, 60); // the send flag's dictionary name
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "手机号码");
  EXPECT_EQ(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_EQ(grid->columnWidth(3), 442);
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ListModelTest, TitleClicksShareOneDirectionAcrossLists) {
  seed::InsertStatusRows(*db_, {{0, "13900000002", "b", "2024-03-02 10:00:00", 0, "提交成功"},
                                {0, "13900000001", "c", "2024-03-02 11:00:00", 0, "提交成功"},
                                {0, "13900000003", "a", "2024-03-02 09:00:00", 0, "提交成功"}});
  auto first = ShownPage();
  auto second = ShownPage();
  QTableView* a = first->Grid();
  QTableView* b = second->Grid();
  ASSERT_FALSE(TitleSortAscending.load());

  ClickTitle(a, 2); // the program's first click: ascending
  EXPECT_EQ(Cell(a, 0, 2), "13900000001");
  EXPECT_EQ(Cell(a, 2, 2), "13900000003");
  EXPECT_TRUE(a->horizontalHeader()->isSortIndicatorShown());
  EXPECT_EQ(a->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

  ClickTitle(b, 3); // another list's click reverses: descending
  EXPECT_EQ(Cell(b, 0, 3), "c");
  EXPECT_EQ(Cell(b, 2, 3), "a");
  EXPECT_EQ(b->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_FALSE(TitleSortAscending.load());

  ClickTitle(a, 2); // the same column again: ascending again, since the last click was descending
  EXPECT_EQ(Cell(a, 0, 2), "13900000001");
  EXPECT_TRUE(TitleSortAscending.load());

  // A new query restores the statement's own order.
  first->Query();
  EXPECT_FALSE(a->horizontalHeader()->isSortIndicatorShown());
  EXPECT_EQ(Cell(a, 0, 4), "2024-03-02 11:00:00");
}

TEST_F(ListModelTest, ExportWritesEveryRowFromTheFirstByteExact) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "中文内容", "2024-03-02 10:00:00", 0, "提交成功"},
                                {1, "13900000002", "a\tb\r\nc", "2024-03-02 00:00:00", 2, "发送失败"},
                                {0, "13900000003", "", "2024-03-01 00:00:01", 0, ""}});
  auto page = ShownPage();
  page->Grid()->setCurrentIndex(page->Model()->index(1, 0)); // a current row in the middle
  const std::string path = home.Dir() + "out.txt";

  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  ASSERT_EQ(dialogs.AllShown().size(), 1u); // the save dialog only
  EXPECT_EQ(dialogs.AllShown()[0].kind, ui::ScriptedDialogs::Kind::SaveFile);
  EXPECT_EQ(dialogs.AllShown()[0].file.filter, "导出文件(*.txt)");
  EXPECT_EQ(test::ReadFileBytes(path),
            Utf8ToGbk("已提交\t即时短信\t13900000001\t中文内容\t2024-03-02 10:00:00\t提交成功\r\n"
                      "发送失败\t定时短信\t13900000002\ta\tb\r\nc\t2024-03-02\t发送失败\r\n"
                      "已提交\t即时短信\t13900000003\t\t2024-03-01 00:00:01\t\r\n"));

  // After a title click the file follows the list's order.
  ClickTitle(page->Grid(), 2);
  ClickTitle(page->Grid(), 2); // descending now
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_EQ(test::ReadFileBytes(path).substr(0, Utf8ToGbk("已提交\t即时短信\t13900000003").size()),
            Utf8ToGbk("已提交\t即时短信\t13900000003"));

  // Cancelled dialog, empty list: no file.
  std::filesystem::remove(path);
  Child<QPushButton>(page.get(), "Button_Export")->click(); // nothing queued: cancelled
  EXPECT_FALSE(std::filesystem::exists(path));
  Child<QLineEdit>(page.get(), "RzEdit2")->setText("no such number");
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(page->Model()->rowCount(), 0);
  dialogs.QueueFileName(QString::fromStdString(path));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_FALSE(std::filesystem::exists(path));

  // A failed write says so.
  Child<QLineEdit>(page.get(), "RzEdit2")->clear();
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  dialogs.QueueFileName(QString::fromStdString(home.Dir() + "missing/out.txt"));
  Child<QPushButton>(page.get(), "Button_Export")->click();
  EXPECT_EQ(dialogs.LastBox().title, "提示信息...");
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("导出数据失败：IoError"));
}

TEST_F(ListModelTest, DeleteAsksThenRemovesTheCurrentRowAndKeepsThePlace) {
  seed::InsertStatusRows(*db_, {{0, "13900000001", "a", "2024-03-02 11:00:00", 0, "提交成功", "{G1}"},
                                {0, "13900000002", "b", "2024-03-02 10:00:00", 0, "提交成功", "{G2}"},
                                {0, "13900000003", "c", "2024-03-02 09:00:00", 0, "提交成功", "{G3}"}});
  auto page = ShownPage();
  auto* remove = Child<QPushButton>(page.get(), "Button_DeleteRecord");
  page->Grid()->setCurrentIndex(page->Model()->index(1, 0));
  ASSERT_EQ(page->CurrentKey(), "{G2}");

  dialogs.QueueAnswer(QMessageBox::Cancel);
  remove->click();
  EXPECT_EQ(page->Model()->rowCount(), 3);
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_EQ(dialogs.LastBox().text, "您是否真的要删除当前记录？");
  EXPECT_EQ(dialogs.LastBox().title, "提示");
  EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Warning);
  EXPECT_EQ(dialogs.LastBox().buttons, QMessageBox::Ok | QMessageBox::Cancel);

  remove->click(); // OK
  EXPECT_EQ(StoreColumn("SELECT GUID FROM FSZT ORDER BY GUID"), (std::vector<std::string>{"{G1}", "{G3}"}));
  EXPECT_EQ(page->Model()->rowCount(), 2);
  EXPECT_EQ(page->CurrentKey(), "{G3}"); // the row that followed takes the place

  // A refresh keeps the current row by its key even when rows arrive above it.
  seed::InsertStatusRows(*db_, {{0, "13900000004", "d", "2024-03-02 12:00:00", 0, "提交成功", "{G4}"}});
  Child<QPushButton>(page.get(), "Button_ChaXun")->click();
  EXPECT_EQ(page->CurrentRow(), 2);
  EXPECT_EQ(page->CurrentKey(), "{G3}");
  EXPECT_TRUE(WaitUntil([&] { return Child<QLabel>(page.get(), "Label_TJ")->text() == "第 3 条/共 3 条"; }));
}

TEST_F(ListModelTest, AnOpenListNeverBlocksWritesAndAHiddenPageHoldsNoRead) {
  seed::SeedSentMessages(*db_, 4, 250);
  auto page = ShownPage();
  ASSERT_TRUE(page->Model()->canFetchMore({})); // a read is open under the list

  // Another connection writes, then the UI connection writes: the list reads
  // through its own connection, so nothing on the UI connection is stuck
  // behind its snapshot.
  {
    Database worker(db_->Path());
    seed::InsertStatusRows(worker, {{0, "13900000009", "w", "2024-03-01 07:00:00", 0, "提交成功"}});
  }
  EXPECT_NO_THROW(db_->Execute("UPDATE FSZT SET FSJG='x' WHERE SJHM='13900000009'"));

  // While the read is open the log cannot be emptied; once the page is
  // hidden it can, and scrolling later continues where the list stood.
  auto fullCheckpoint = [&] {
    Statement st = db_->Prepare("PRAGMA wal_checkpoint(PASSIVE)"); // busy, log frames, frames copied
    st.Step();
    const bool done = st.Int(0) == 0 && st.Int(1) == st.Int(2);
    st.Reset();
    return done;
  };
  EXPECT_FALSE(fullCheckpoint());
  page->hide();
  EXPECT_TRUE(fullCheckpoint());
  page->show();
  EXPECT_EQ(ScrollToEnd(page->Grid()), 3);
  EXPECT_EQ(page->Model()->rowCount(), 1001);
  std::set<std::string> keys;
  for (int r = 0; r < 1001; ++r)
    keys.insert(page->Model()->Key(r));
  EXPECT_EQ(keys.size(), 1001u); // no row twice, none skipped
}

TEST_F(ListModelTest, AListThatCannotBeReadSaysSoAndStaysEmpty) {
  seed::SeedSentMessages(*db_, 1, 10);
  db_->Execute("DROP TABLE FSZT");
  auto page = ShownPage();
  EXPECT_EQ(page->Model()->rowCount(), 0);
  EXPECT_EQ(dialogs.LastBox().title, "提示信息...");
  EXPECT_EQ(dialogs.LastBox().icon, ui::BoxIcon::Critical);
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("打开历史短信表失败：DatabaseError"))
      << dialogs.LastBox().text.toStdString();

  // The close button only hides the page.
  Child<QToolButton>(page.get(), "RzBmpButton1")->click();
  EXPECT_FALSE(page->isVisible());
}

} // namespace
} // namespace smevo::test
