// The base of every list window hosted in the main window (sent history,
// timed messages, inbox, customer centre, phrase library) and of the list
// pickers: the header band with its close button and tool row, a filter row
// the page fills, one or more named grids over ListModel (one shown at a
// time), a count line, and the operations every list has — query, delete
// the current row, export — driven by what the page supplies as data.
//
// A page is then a column table, a query and its filter widgets:
//
//   class SampleListPage : public ListPage {
//     SampleListPage(Database& db, QWidget* parent) : ListPage(db, "短信中心——…", parent) {
//       ToolRow()->addWidget(MakeButton(this, "Button_ChaXun", "查询(&S)", "search"));
//       FilterRow()->addWidget(edit_ = new QLineEdit(this));
//       AddGrid("DBGrid1", {{"SJHM", "手机号码", 122, Qt::AlignCenter}, ...});
//       SetOpenFailurePrefix("打开…失败：");
//     }
//     void Query() { RunQuery(messages::SomeList(filter)); }
//     void Delete() { DeleteCurrentRow({.question = "您是否真的要删除当前记录？", .remove = ...}); }
//     void Export() { ExportRows({.dialog = {..., "导出文件(*.txt)", "txt"}, .format = ...}); }
//   };
//
// tests/gui/list_model_test.cpp builds such a page in full.
#pragma once

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/list_export.h"
#include "store/row_source.h"
#include "ui/common/dialogs.h"
#include "ui/common/list_model.h"
#include "ui/common/widgets.h"

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace smevo::ui {

// What "delete the current row" asks and does.
struct DeleteAction {
  QString question = {}; // asked with OK and Cancel; Cancel ends the operation
  QString title = kTitleHint;
  BoxIcon icon = BoxIcon::Warning;
  // Deletes the row of this key (the store module's delete). Throws on failure.
  std::function<void(const std::string& key)> remove = {};
  // A failure shows this prefix, the error's type name and message ("提示信息...",
  // error icon); empty: the failure is dropped without a message. Either way
  // the list is not queried again.
  QString failurePrefix = {};
};

// What "export" writes.
struct ExportAction {
  FileDialogOptions dialog = {}; // the save dialog (it asks before replacing a file)
  ExportFormat format = {};      // the columns written, from the list's query
  QString waitText = QStringLiteral("正在处理数据，请等待。。。");
  // As for DeleteAction.
  QString failurePrefix = {};
};

class ListPage : public QWidget {
  Q_OBJECT

public:
  // `store` is the UI thread's connection (the grids read through their own).
  ListPage(Database& store, const QString& title, QWidget* parent = nullptr,
           const char* closeObjectName = "RzBmpButton1");
  // Without the header band (a list inside a dialog: see ListPanel); the
  // tool row then sits above the filter row.
  ListPage(Database& store, QWidget* parent);

  // The grid shown now and its model (null before AddGrid).
  QTableView* Grid() const { return shown_; }
  ListModel* Model() const;
  // The current row of the shown grid (-1 none) and its key.
  int CurrentRow() const;
  std::string CurrentKey() const;
  // The rows of the shown grid's statement, counted without reading them
  // (the rows read so far when the count fails: the list's own box tells
  // what failed); 0 without a query.
  std::int64_t TotalRows() const;

protected:
  // ---- building, in the page's constructor ----
  QHBoxLayout* ToolRow() const { return toolRow_; }     // the header band's button row
  QHBoxLayout* FilterRow() const { return filterRow_; } // under the band
  QVBoxLayout* ListArea() const { return listArea_; }   // the grids; a page may add below them
  QLabel* CountLine() const { return countLine_; }      // objectName "Label_TJ", under the list
  // A read-only grid (whole-row selection, one row at a time, titles centred,
  // title clicks sort under the shared flag). The first grid added is shown.
  QTableView* AddGrid(const char* objectName, std::vector<ListColumn> columns);
  // A picker's list of entries: a grid of the one column `entry` shown as a
  // plain list (no titles, no grid lines, no title sort), scrolling sideways
  // to the widest entry read so far. Unlike a grid, a new query leaves no
  // row current or highlighted: the operator chooses. The rows are fetched
  // as the list scrolls, like every grid's.
  QTableView* AddEntryList(const char* objectName, ListColumn entry);
  // Shows this grid and hides the others.
  void ShowGrid(QTableView* grid);
  // A read-only memo under the grids showing `field` of the grid's current
  // row (empty without one), kept in step as the current row moves and the
  // list is read again.
  QPlainTextEdit* AddFieldMemo(QTableView* grid, const char* objectName, std::string field);
  // The prefix of the box shown when the list cannot be read, before the
  // error's type name and message ("提示信息...", error icon).
  void SetOpenFailurePrefix(const QString& prefix) { openFailurePrefix_ = prefix; }
  // The count line's text from the current row (0-based, -1 when none) and
  // the rows of the statement; without it the count line stays hidden.
  void SetCountText(std::function<QString(int currentRow, std::int64_t total)> text);

  // ---- operations, for the page's handlers ----
  // Runs the statement in the shown grid. A failure shows the open-failure box
  // and leaves the list empty; false then.
  bool RunQuery(ListQuery query);
  // The shown grid's statement again (the current row kept by its key).
  bool Requery();
  // Asks, deletes the current row through action.remove, queries again.
  // Nothing happens without a current row.
  void DeleteCurrentRow(const DeleteAction& action);
  // Asks for a file and writes every row of the list, from the first, in the
  // list's current order. An empty list writes no file.
  void ExportRows(const ExportAction& action);

  // The page's first display (defaults, first query): run once, the first
  // time the page is shown (OnFirstShow, ui/common/first_show.h).
  virtual void FormShow() {}
  // The close button hides the page (its filters and list stay).
  void hideEvent(QHideEvent* event) override;

private:
  void BuildBody(QVBoxLayout* layout);
  // A grid of the columns; with `keepCurrentRow` the current row survives
  // every new reading of the list (by its key, else its place).
  QTableView* MakeGrid(const char* objectName, std::vector<ListColumn> columns, bool keepCurrentRow);
  void UpdateCountLine();
  void ShowReadFailure(const QString& detail);

  Database& store_;
  PageHeader header_;
  QHBoxLayout* toolRow_ = nullptr;
  QHBoxLayout* filterRow_ = nullptr;
  QVBoxLayout* listArea_ = nullptr;
  QLabel* countLine_ = nullptr;
  std::vector<QTableView*> grids_;
  QTableView* shown_ = nullptr;
  QString openFailurePrefix_;
  std::function<QString(int, std::int64_t)> countText_;
};

// A list with its filter row and operations and no header band, for a
// picker dialog to place in its own layout: the same grids, queries, title
// sort and current-row keeping as every list page.
class ListPanel final : public ListPage {
  Q_OBJECT

public:
  ListPanel(Database& store, QWidget* parent) : ListPage(store, parent) {}

  using ListPage::AddEntryList;
  using ListPage::AddFieldMemo;
  using ListPage::AddGrid;
  using ListPage::FilterRow;
  using ListPage::ListArea;
  using ListPage::Requery;
  using ListPage::RunQuery;
  using ListPage::SetOpenFailurePrefix;
  using ListPage::ToolRow;
};

} // namespace smevo::ui
