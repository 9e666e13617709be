// The shape shared by the address book and the phrase library: a group tree
// with two roots ("all" and "ungrouped") on the left, the list of the
// selected node on the right with its count line, and the commands both
// pages have — add, rename and delete groups through a group dialog, expand
// and collapse, new, modify, delete and find items, hand items over to the
// compose page — with their menus, enable rules and checks. A page derives
// from CentrePage, gives its texts and columns, and supplies what differs:
// the list statement of a node, its group dialog and the item commands.
//
//   class CustomerCentrePage : public CentrePage {
//     CustomerCentrePage(Database& db, ...) : CentrePage(db, KHZLTexts(), {{"KHXM", "客户姓名", 138}, ...})
//     {} ListQuery NodeQuery(const SelectedNode& node) override { return CustomerList(...); }
//     ...
//   };
//
// Controls: toolbar buttons Button_XZKH (new), Button_SCKH (delete),
// Button_CZKH (find); the tree (objectName from the texts) with PopupMenu1:
// MenuItem_XZZM "新增组名", N1 "修改组名" (pages that rename groups),
// MenuItem_SCZM "删除组名", MenuItem_XZKH (new item), MenuItem17 "全部展开",
// MenuItem18 "全部合并"; the grid DBGrid_KH with PopupMenu2: MenuItem4 (new
// item), MenuItem_XGKH (modify), MenuItem6 (delete), MenuItem_FSDX
// "发送短信"; Label_TJ, the count line. Menus open with popup(), so nothing
// waits on them.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/row_source.h"
#include "ui/common/category_tree_widget.h"
#include "ui/common/group_dialog.h"
#include "ui/common/list_page.h"

class QAction;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace smevo::ui {

// The list an editor works on: its current row, stepped and read again.
class ListCursor {
public:
  virtual ~ListCursor() = default;
  // The key of the current row; empty when there is none.
  virtual std::string CursorKey() const = 0;
  // Moves the current row by `delta`; false (and no move) at the ends.
  virtual bool StepCursor(int delta) = 0;
  // Reads the list again; the row of `key` becomes current when it is in the
  // list.
  virtual void RefreshCursor(const std::string& key) = 0;
};

struct CentreTexts {
  QString title;                        // the header band
  const char* treeObjectName = nullptr; // "TreeView_KH"
  CategoryTreeKind treeKind = CategoryTreeKind::CustomerCentre;
  QString itemWord;         // "客户": "第 n 个客户/共 m 个客户", "客户总数：0 个"
  QString newItem;          // "新增客户" (toolbar, both menus)
  QString modifyItem;       // "修改客户"
  QString deleteItem;       // "删除客户"
  QString findItem;         // "查找客户"
  QString openFailure;      // "打开客户资料失败：" (list reads; the tree's fill: StyleOf(treeKind))
  QString groupHasItems;    // "你选择的类别还存在客户资料，不能被删除"
  QString deleteGroupAsk;   // "您真的要删除这条类别？"
  bool renameGroups = true; // the tree menu has "修改组名"
  bool multiSelect = true;  // several rows selectable, Shift ranges, right click clears
};

class CentrePage : public ListPage, public ListCursor {
  Q_OBJECT

public:
  CentrePage(Database& store, CentreTexts texts, std::vector<ListColumn> columns, QWidget* parent = nullptr);

  QTreeWidget* Tree() const { return tree_; }
  QMenu* TreeMenu() const { return PopupMenu1; }
  QMenu* ListMenu() const { return PopupMenu2; }
  // The rows carrying a selection mark, in list order.
  std::vector<int> SelectedRows() const;
  // The keys of the selected rows in list order, or the current row's key
  // when none is selected; empty when the list is empty.
  std::vector<std::string> ChosenKeys() const;

  // ---- ListCursor ----
  std::string CursorKey() const override { return CurrentKey(); }
  bool StepCursor(int delta) override;
  void RefreshCursor(const std::string& key) override;

  // ---- the commands (menus, buttons), public for the pages' callers ----
  void PopupMenu1Popup(); // enable rules of the tree menu for the selected node
  void UpdateListMenu();  // the list menu's rule (one mark cleared, modify shown)
  void AddGroup();        // add group
  void RenameGroup();     // rename group
  void DeleteGroup();     // delete group
  void ExpandTree();      // expand all
  void CollapseTree();    // collapse all

protected:
  // The list of a tree node: the "all" root (level 0, index 0), the
  // "ungrouped" root (level 0, index 1) or a group.
  virtual ListQuery NodeQuery(const SelectedNode& node) = 0;
  // The group dialog in its mode: adding under the parent `code` (0 at the
  // top) named `name`, or renaming the group `code` now named `name`.
  virtual std::unique_ptr<GroupDialog> MakeGroupDialog(GroupDialogMode mode, std::int64_t code,
                                                       const QString& name) = 0;
  // Deletes the group's row (after the checks and the question).
  virtual void DeleteGroupRow(std::int64_t code) = 0;
  virtual void NewItem() = 0;     // Button_XZKH, MenuItem_XZKH, MenuItem4
  virtual void ModifyItem() = 0;  // MenuItem_XGKH, a double click on the list
  virtual void DeleteItems() = 0; // Button_SCKH, MenuItem6
  virtual void FindItems() = 0;   // Button_CZKH
  virtual void SendItems() = 0;   // MenuItem_FSDX

  // The UI thread's connection (the one the page was made with).
  Database& Db() const { return db_; }
  // Runs a search's list (the tree selection stays).
  bool ShowSearchResult(ListQuery query) { return RunQuery(std::move(query)); }

  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  void FormShow() override;

private:
  void TreeChange();
  void ListContextMenu(const QPoint& pos);
  void TreeContextMenu(const QPoint& pos);
  QTreeWidgetItem* SelectedItem() const;
  // A failure the pages do not catch: its message in an error box.
  void ShowUncaught(const std::exception& e);

  Database& db_;
  CentreTexts texts_;
  int anchorRow_ = 0; // range selection: the anchor and the row current before
  int lastRow_ = 0;

  QTreeWidget* tree_;
  QSplitter* splitter_;
  QMenu* PopupMenu1;
  QMenu* PopupMenu2;
  QAction* MenuItem_XZZM;
  QAction* N1 = nullptr;
  QAction* MenuItem_SCZM;
  QAction* MenuItem_XZKH;
  QAction* MenuItem17;
  QAction* MenuItem18;
  QAction* MenuItem4;
  QAction* MenuItem_XGKH;
  QAction* MenuItem6;
  QAction* MenuItem_FSDX;
};

} // namespace smevo::ui
