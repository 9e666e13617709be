/*
 * Fills in CentrePage's pieces for the address book: its captions, grid columns, per-node customer
 * query, group dialog and group deletion, and the customer commands. Selecting a tree node runs
 * NodeQuery. The editor and search dialogs run modally, and afterwards the list is refreshed or
 * replaced through CentrePage's RefreshCursor, Requery and ShowSearchResult. SendItems collects
 * valid mobile numbers from the list rows and hands them on through links_.composeNumbers.
 */
#include "ui/customers/customer_centre_page.h"

#include <QItemSelectionModel>
#include <QTableView>

#include "app/globals.h"
#include "app/utils.h"
#include "store/customers.h"
#include "store/groups.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"
#include "ui/customers/customer_editor.h"
#include "ui/customers/customer_group_dialog.h"
#include "ui/customers/customer_search_dialog.h"

namespace smevo::ui {
namespace {

// These are the captions, prompts and switches that CentrePage takes for the customer list.
CentreTexts Texts() {
  CentreTexts t;
  t.title = QStringLiteral("客户中心——客户资料管理");
  t.treeObjectName = "TreeView_KH";
  t.treeKind = CategoryTreeKind::CustomerCentre;
  t.itemWord = QStringLiteral("客户");
  t.newItem = QStringLiteral("新增客户");
  t.modifyItem = QStringLiteral("修改客户");
  t.deleteItem = QStringLiteral("删除客户");
  t.findItem = QStringLiteral("查找客户");
  t.openFailure = QStringLiteral("打开客户资料失败：");
  t.groupHasItems = QStringLiteral("你选择的类别还存在客户资料，不能被删除");
  t.deleteGroupAsk = QStringLiteral("您真的要删除这条类别？");
  t.renameGroups = true;
  t.multiSelect = true;
  return t;
}

// Each column gives the stored field it shows, its header and its width. The DZYJ field is the one
// shown under the company-name header.
std::vector<ListColumn> Columns() {
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  return {{"KHXM", QStringLiteral("客户姓名"), 138, left},
          {"SJHM", QStringLiteral("手机号码"), 102, left},
          {"DZYJ", QStringLiteral("公司名称"), 138, left},
          {"ZDMC", QStringLiteral("行业名称"), 132, left},
          {"ZHXGRQ", QStringLiteral("最后修改日期"), 160, left}};
}

} // namespace

CustomerCentrePage::CustomerCentrePage(Database& db, PageLinks links, QWidget* parent)
    : CentrePage(db, Texts(), Columns(), parent), links_(std::move(links)) {
  setObjectName("CustomerCentrePage");
  setWindowTitle(QStringLiteral("客户中心"));
}

// A group node lists only customers linked to that group's code. At the root level, index 0 leaves
// the filter empty, and any other root asks for customers with no group.
ListQuery CustomerCentrePage::NodeQuery(const SelectedNode& node) {
  CustomerFilter filter;
  if (node.level > 0)
    filter.groups = {node.code.toLongLong()}; // direct members only
  else if (node.index != 0)
    filter.ungrouped = true;
  return CustomerList(filter);
}

std::unique_ptr<GroupDialog> CustomerCentrePage::MakeGroupDialog(GroupDialogMode mode, std::int64_t code,
                                                                 const QString& name) {
  return std::make_unique<CustomerGroupDialog>(this, Db(), mode, code, name);
}

void CustomerCentrePage::DeleteGroupRow(std::int64_t code) { DeleteCustomerGroup(Db(), code); }

// After the editor closes, the list is refreshed with the editor's last saved key as the cursor
// key.
void CustomerCentrePage::NewItem() {
  CustomerEditor editor(this, Db(), *this, CustomerEditor::Mode::New);
  ExecModal(editor);
  RefreshCursor(editor.LastSavedKey());
}

// The key is taken before the editor opens because the editor's previous and next buttons move the
// list cursor. Refreshing with this key returns the list to the row the user started from.
void CustomerCentrePage::ModifyItem() {
  const std::string key = CurrentKey();
  if (key.empty()) return;
  CustomerEditor editor(this, Db(), *this, CustomerEditor::Mode::Modify);
  ExecModal(editor);
  RefreshCursor(key);
}

// Does nothing on an empty list. Every chosen key is parsed as a customer code before anything is
// deleted.
void CustomerCentrePage::DeleteItems() {
  if (!Model() || Model()->rowCount() == 0) return;
  if (!AskOkCancel(this, QStringLiteral("您真的要删除所选客户吗？"))) return;
  std::vector<std::int64_t> codes;
  for (const std::string& key : ChosenKeys())
    codes.push_back(std::stoll(key));
  // The marks go; the current row stays current.
  const QModelIndex current = Grid()->currentIndex();
  Grid()->selectionModel()->clearSelection();
  // NoUpdate moves the current index back without marking the row again.
  Grid()->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
  try {
    DeleteCustomers(Db(), codes);
  } catch (const std::exception& e) {
    ShowBox(this, kTitleInfo, QStringLiteral("删除客户数据失败：") + QString::fromUtf8(e.what()),
            BoxIcon::Critical);
    return;
  }
  // Requery drops the deleted rows from the list.
  Requery();
}

void CustomerCentrePage::FindItems() {
  CustomerSearchDialog search(this, Db());
  if (ExecModal(search) != QDialog::Accepted) return;
  // The dialog's filter replaces the node's list with the matching customers.
  ShowSearchResult(CustomerList(search.Filter()));
}

// With no rows marked, only the current row's number is sent. Otherwise the numbers of all marked
// rows are sent, each preceded by the user's separator. With separator ";" and two marked rows,
// the text is ";A;B". One invalid number stops the whole hand-over with a warning. Nothing is
// handed over when composeNumbers is unset.
void CustomerCentrePage::SendItems() {
  const QString separator = Q(UserSeparator.Get());
  // A row below 0 means there is no current row; it is looked up as an empty number and checked
  // like any other.
  auto numberOf = [this](int row) -> std::optional<std::string> {
    std::string number = row >= 0 ? Model()->Stored(row, "SJHM") : std::string();
    if (!IsMobileNumber(number)) return std::nullopt;
    return number;
  };
  QString text;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    auto number = numberOf(CurrentRow());
    if (!number) return Warn(this, QStringLiteral("手机号码非法，不能发送短信"));
    text = Q(*number);
  } else {
    for (int row : rows) {
      auto number = numberOf(row);
      if (!number) return Warn(this, QStringLiteral("手机号码非法，不能发送短信"));
      text += separator + Q(*number);
    }
  }
  if (links_.composeNumbers) links_.composeNumbers(text);
}

} // namespace smevo::ui
