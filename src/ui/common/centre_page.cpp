/*
 * A list page with a group tree on the left. Choosing a node runs that node's query into the grid;
 * the tree's menu adds, renames and deletes groups, and the grid's menu works on the chosen rows.
 * The constructor rearranges ListPage's layout, moving the grid and its count line into a splitter
 * beside the tree. With multi-selection on, a MarkSelectionModel replaces the grid's selection
 * model, and an event filter handles right clicks and Shift ranges using anchorRow_ and lastRow_.
 * StepCursor and RefreshCursor move the current row, fetching more rows from the model when
 * needed.
 */
#include "ui/common/centre_page.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {
namespace {

// Takes the widget out of whichever layout under `layout` holds it.
bool TakeFromLayout(QLayout* layout, QWidget* widget) {
  // Searches nested layouts recursively. Only the layout item is deleted; the widget keeps its
  // parent and can be added to another layout.
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) {
      delete layout->takeAt(i);
      return true;
    }
    if (item->layout() && TakeFromLayout(item->layout(), widget)) return true;
  }
  return false;
}

// The marks of a multi-selection list follow the operator's marking only: a
// plain click or a move of the current row clears the marks without marking
// the new current row (Ctrl toggles a mark, Shift marks a range).
class MarkSelectionModel : public QItemSelectionModel {
public:
  using QItemSelectionModel::QItemSelectionModel;
  // All three entry points pass their command through Marks, so views and code that select rows
  // follow the same rule.
  void select(const QModelIndex& index, SelectionFlags command) override {
    QItemSelectionModel::select(index, Marks(command));
  }
  void select(const QItemSelection& selection, SelectionFlags command) override {
    QItemSelectionModel::select(selection, Marks(command));
  }
  void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
    QItemSelectionModel::setCurrentIndex(index, Marks(command));
  }

private:
  static SelectionFlags Marks(SelectionFlags command) {
    // Any command with both Clear and Select keeps only the clearing part; for example,
    // ClearAndSelect|Rows becomes Clear|Rows. Commands without Clear, such as Toggle, pass
    // unchanged.
    if (command.testFlag(Clear) && command.testFlag(Select)) command &= ~SelectionFlags(Select);
    return command;
  }
};

QAction* AddAction(QMenu* menu, const char* name, const QString& text) {
  // The object name lets tests and other code find the action by name.
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  return action;
}

} // namespace

CentrePage::CentrePage(Database& store, CentreTexts texts, std::vector<ListColumn> columns, QWidget* parent)
    : ListPage(store, texts.title, parent), db_(store), texts_(std::move(texts)) {
  auto* newButton = MakeButton(this, "Button_XZKH", texts_.newItem, "add");
  auto* deleteButton = MakeButton(this, "Button_SCKH", texts_.deleteItem, "delete");
  auto* findButton = MakeButton(this, "Button_CZKH", texts_.findItem, "search");
  for (QPushButton* b : {newButton, deleteButton, findButton})
    ToolRow()->addWidget(b);
  ToolRow()->addStretch(1);
  connect(newButton, &QPushButton::clicked, this, [this] { NewItem(); });
  connect(deleteButton, &QPushButton::clicked, this, [this] { DeleteItems(); });
  connect(findButton, &QPushButton::clicked, this, [this] { FindItems(); });

  // The tree on the left, the list with its count line on the right.
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(texts_.treeObjectName);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The viewport receives the mouse presses, so that is where the filter must sit to catch right
  // clicks.
  tree_->viewport()->installEventFilter(this);
  // Every change of current node, whether by mouse, keyboard or code, reruns the list query.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { TreeChange(); });
  connect(tree_, &QWidget::customContextMenuRequested, this, &CentrePage::TreeContextMenu);

  QTableView* grid = AddGrid("DBGrid_KH", std::move(columns));
  SetOpenFailurePrefix(texts_.openFailure);
  const QString word = texts_.itemWord;
  SetCountText([word](int current, std::int64_t total) {
    if (total <= 0) return word + QStringLiteral("总数：0 个");
    // The position is current+1, with a current below 0 shown as the first; for example, current
    // -1 with total 5 shows 1 of 5.
    return QStringLiteral("第 %1 个%2/共 %3 个%2").arg(std::max(current, 0) + 1).arg(word).arg(total);
  });
  if (texts_.multiSelect) {
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list page listens to the grid's first selection model; it is kept
    // and hears every change of row of the marking one.
    QItemSelectionModel* first = grid->selectionModel();
    auto* marks = new MarkSelectionModel(grid->model(), grid);
    grid->setSelectionModel(marks);
    // Forwards the new model's row changes to the old model's signal, so its listeners keep
    // hearing them.
    connect(marks, &QItemSelectionModel::currentRowChanged, first, &QItemSelectionModel::currentRowChanged);
    grid->viewport()->installEventFilter(this);
  }
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, &CentrePage::ListContextMenu);
  connect(grid, &QAbstractItemView::doubleClicked, this, [this] { ModifyItem(); });
  // Every change of row makes the row current before it the anchor of a
  // Shift range.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // grid->selectionModel() is the marking model when multi-selection is on. For example,
            // moving from row 3 to row 7 makes 3 the anchor and 7 the last row; an invalid current
            // counts as row 0.
            anchorRow_ = lastRow_;
            lastRow_ = current.isValid() ? current.row() : 0;
          });

  // The grid and the count line must leave ListPage's layouts before being placed in the
  // splitter's right column.
  TakeFromLayout(ListArea(), grid);
  TakeFromLayout(layout(), CountLine());
  auto* right = new QWidget(this);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(4);
  rightColumn->addWidget(grid, 1);
  rightColumn->addWidget(CountLine());
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter_KH");
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(tree_);
  splitter_->addWidget(right);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 3);
  // Sets the starting widths; the stretch factors above then split any resizing 1 to 3.
  splitter_->setSizes({220, 700});
  ListArea()->addWidget(splitter_, 1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  MenuItem_XZZM = AddAction(PopupMenu1, "MenuItem_XZZM", QStringLiteral("新增组名"));
  // The rename entry exists only when the texts allow renaming groups; the connection and menu
  // update below check N1 first.
  if (texts_.renameGroups) N1 = AddAction(PopupMenu1, "N1", QStringLiteral("修改组名"));
  MenuItem_SCZM = AddAction(PopupMenu1, "MenuItem_SCZM", QStringLiteral("删除组名"));
  PopupMenu1->addSeparator();
  MenuItem_XZKH = AddAction(PopupMenu1, "MenuItem_XZKH", texts_.newItem);
  PopupMenu1->addSeparator();
  MenuItem17 = AddAction(PopupMenu1, "MenuItem17", QStringLiteral("全部展开"));
  MenuItem18 = AddAction(PopupMenu1, "MenuItem18", QStringLiteral("全部合并"));
  connect(MenuItem_XZZM, &QAction::triggered, this, &CentrePage::AddGroup);
  if (N1) connect(N1, &QAction::triggered, this, &CentrePage::RenameGroup);
  connect(MenuItem_SCZM, &QAction::triggered, this, &CentrePage::DeleteGroup);
  connect(MenuItem_XZKH, &QAction::triggered, this, [this] { NewItem(); });
  connect(MenuItem17, &QAction::triggered, this, &CentrePage::ExpandTree);
  connect(MenuItem18, &QAction::triggered, this, &CentrePage::CollapseTree);

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  MenuItem4 = AddAction(PopupMenu2, "MenuItem4", texts_.newItem);
  MenuItem_XGKH = AddAction(PopupMenu2, "MenuItem_XGKH", texts_.modifyItem);
  MenuItem6 = AddAction(PopupMenu2, "MenuItem6", texts_.deleteItem);
  PopupMenu2->addSeparator();
  MenuItem_FSDX = AddAction(PopupMenu2, "MenuItem_FSDX", QStringLiteral("发送短信"));
  connect(MenuItem4, &QAction::triggered, this, [this] { NewItem(); });
  connect(MenuItem_XGKH, &QAction::triggered, this, [this] { ModifyItem(); });
  connect(MenuItem6, &QAction::triggered, this, [this] { DeleteItems(); });
  connect(MenuItem_FSDX, &QAction::triggered, this, [this] { SendItems(); });
}

// ------------------------------------------------------------ first display

void CentrePage::FormShow() {
  {
    // Quiet while it fills: no node's list is read before the first one below.
    const QSignalBlocker quiet(tree_);
    // The "all" root is the node whose list is shown first.
    if (FillTreeOrShowFailure(tree_, db_, texts_.treeKind, this) && tree_->topLevelItemCount() > 0)
      tree_->setCurrentItem(tree_->topLevelItem(0));
  }
  // Built by hand because the tree's signals were blocked: valid, level 0, index 0 and no code,
  // the same as the "all" root. The query runs even when the fill failed.
  SelectedNode all;
  all.valid = true;
  RunQuery(NodeQuery(all));
  tree_->repaint();
  // Expands again after the repaint, so the tree shows every node once the list is loaded.
  ExpandAll(tree_);
}

// ------------------------------------------------------------------ the tree

QTreeWidgetItem* CentrePage::SelectedItem() const { return tree_->currentItem(); }

void CentrePage::TreeChange() {
  const SelectedNode node = CurrentNode(tree_);
  if (!node.valid) return;
  // Repaints are held back while the query reloads the grid.
  Grid()->setUpdatesEnabled(false);
  RunQuery(NodeQuery(node));
  Grid()->setUpdatesEnabled(true);
}

void CentrePage::TreeContextMenu(const QPoint& pos) {
  PopupMenu1Popup();
  PopupMenu1->popup(tree_->viewport()->mapToGlobal(pos));
}

void CentrePage::PopupMenu1Popup() {
  const SelectedNode node = CurrentNode(tree_);
  // For example, the second root (level 0, index 1) disables both adding and deleting, while the
  // first root allows adding only. Rename stays enabled; RenameGroup itself refuses roots.
  const bool root = !node.valid || node.level == 0;
  const bool allRoot = node.valid && node.level == 0 && node.index == 0;
  MenuItem_XZZM->setEnabled(!root || allRoot);
  MenuItem_SCZM->setEnabled(!root);
  if (N1) N1->setEnabled(true);
}

void CentrePage::AddGroup() {
  QTreeWidgetItem* item = SelectedItem();
  if (!item) return;
  const SelectedNode node = CurrentNode(tree_);
  // On a top-level node the new group gets parent code 0 and the "all" root's text as the parent
  // name. Otherwise it gets the selected group's code and text.
  std::int64_t parent = 0;
  QString parentName = QString::fromUtf8(StyleOf(texts_.treeKind).allRootText);
  if (node.level > 0) {
    parent = node.code.toLongLong();
    parentName = item->text(0);
  }
  std::unique_ptr<GroupDialog> dialog = MakeGroupDialog(GroupDialogMode::Add, parent, parentName);
  if (ExecModal(*dialog) != QDialog::Accepted) return;
  // The node goes under the selected item, whichever root or group that is.
  AddGroupNode(tree_, item, dialog->NewName(), dialog->NewCode());
}

void CentrePage::RenameGroup() {
  QTreeWidgetItem* item = SelectedItem();
  if (!item) return;
  const SelectedNode node = CurrentNode(tree_);
  if (node.level == 0) {
    Warn(this, QStringLiteral("根类别不能被编辑"));
    return;
  }
  std::unique_ptr<GroupDialog> dialog =
      MakeGroupDialog(GroupDialogMode::Rename, node.code.toLongLong(), item->text(0));
  if (ExecModal(*dialog) != QDialog::Accepted) return;
  // Only the shown text changes; the item's code is kept.
  item->setText(0, dialog->NewName());
}

void CentrePage::DeleteGroup() {
  QTreeWidgetItem* item = SelectedItem();
  if (!item) return;
  const SelectedNode node = CurrentNode(tree_);
  if (node.level == 0) return Warn(this, QStringLiteral("根类别不能被删除"));
  if (node.hasChildren) return Warn(this, QStringLiteral("你选择的类别还有子类别，不能被删除"));
  // The list shown now: normally this group's direct members, after a
  // search the search's result.
  if (Model() && Model()->rowCount() > 0) return Warn(this, texts_.groupHasItems);
  // The row is deleted in the store before the item, so a failed delete leaves the tree unchanged.
  if (!AskOkCancel(this, texts_.deleteGroupAsk)) return;
  try {
    DeleteGroupRow(node.code.toLongLong());
  } catch (const std::exception& e) {
    ShowUncaught(e);
    return;
  }
  // Deleting the item removes it from its parent and from the tree.
  delete item;
}

void CentrePage::ExpandTree() { ExpandAll(tree_); }
void CentrePage::CollapseTree() { CollapseAll(tree_); }

// ------------------------------------------------------------------ the list

std::vector<int> CentrePage::SelectedRows() const {
  // selectedRows returns rows in selection order; sorting puts them in list order.
  std::vector<int> rows;
  if (!Grid()) return rows;
  for (const QModelIndex& index : Grid()->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> CentrePage::ChosenKeys() const {
  std::vector<std::string> keys;
  const std::vector<int> rows = SelectedRows();
  // With no marked rows, the current row's key stands in, or nothing when it has none.
  if (rows.empty()) {
    const std::string key = CurrentKey();
    if (!key.empty()) keys.push_back(key);
    return keys;
  }
  keys.reserve(rows.size());
  for (int row : rows)
    keys.push_back(Model()->Key(row));
  return keys;
}

void CentrePage::ListContextMenu(const QPoint& pos) {
  UpdateListMenu();
  PopupMenu2->popup(Grid()->viewport()->mapToGlobal(pos));
}

void CentrePage::UpdateListMenu() {
  std::vector<int> rows = SelectedRows();
  // A single mark is dropped, so the menu works on the current row alone. The modify entry is then
  // shown only when fewer than two rows are marked.
  if (rows.size() == 1) {
    Grid()->selectionModel()->select(Model()->index(rows.front(), 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    rows.clear();
  }
  const bool single = rows.size() < 2;
  MenuItem_XGKH->setEnabled(single);
  MenuItem_XGKH->setVisible(single);
}

bool CentrePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
    // A right click selects the node under the mouse before its menu opens.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      if (QTreeWidgetItem* item = tree_->itemAt(mouse->position().toPoint())) tree_->setCurrentItem(item);
    }
    // Returns false so the tree still handles the press itself after the current item is set.
    return false;
  }
  if (Grid() && watched == Grid()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton) {
        // The right button clears every mark, so the menu works on the row
        // under the mouse alone, which becomes current.
        Grid()->selectionModel()->clearSelection();
        const QModelIndex index = Grid()->indexAt(mouse->position().toPoint());
        if (index.isValid()) Grid()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // The press is consumed so the view does not change the selection again; the context menu
        // arrives separately.
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && Model()) {
        const int current = CurrentRow();
        if (!(mouse->modifiers() & Qt::ShiftModifier)) {
          // A release without Shift makes the current row the anchor for the next Shift click.
          anchorRow_ = current;
        } else if (current >= 0) {
          // Every row from the anchor to the clicked row is marked; the
          // anchor row becomes current.
          const int anchor = std::clamp(anchorRow_ < 0 ? 0 : anchorRow_, 0, Model()->rowCount() - 1);
          const int from = std::min(anchor, current), to = std::max(anchor, current);
          QItemSelection range(Model()->index(from, 0), Model()->index(to, Model()->columnCount() - 1));
          Grid()->selectionModel()->select(range, QItemSelectionModel::Select | QItemSelectionModel::Rows);
          Grid()->selectionModel()->setCurrentIndex(Model()->index(anchor, 0), QItemSelectionModel::NoUpdate);
        }
      }
    }
  }
  return ListPage::eventFilter(watched, event);
}

// ------------------------------------------------------------- the cursor

bool CentrePage::StepCursor(int delta) {
  ListModel* model = Model();
  if (!model) return false;
  // A move before the first row fails at once.
  const int target = CurrentRow() + delta;
  if (target < 0) return false;
  // Fetches blocks until the target row is loaded or the model has no more rows. For example, with
  // 10 rows loaded, current 9 and delta 1, the next block is fetched.
  while (target >= model->rowCount() && model->canFetchMore({}))
    model->fetchMore({});
  if (target >= model->rowCount()) return false;
  Grid()->setCurrentIndex(model->index(target, 0));
  Grid()->scrollTo(model->index(target, 0));
  return true;
}

void CentrePage::RefreshCursor(const std::string& key) {
  // The requery runs first; the search for the key happens only when the requery left a different
  // row current.
  Requery();
  ListModel* model = Model();
  if (!model || key.empty() || CurrentKey() == key) return;
  const int row =
      model->FindKey(key, std::max(model->rowCount(), 0) + 4 * static_cast<int>(RowSource::kBlockRows));
  if (row >= 0) {
    Grid()->setCurrentIndex(model->index(row, 0));
    Grid()->scrollTo(model->index(row, 0));
  }
}

void CentrePage::ShowUncaught(const std::exception& e) {
  // Shows the exception's message, UTF-8 decoded, in a critical box with the error title.
  ShowBox(this, kTitleError, QString::fromUtf8(e.what()), BoxIcon::Critical);
}

} // namespace smevo::ui
