/*
 * Supplies the customer-group captions and messages to the shared GroupDialog, which adds and
 * renames groups through a CustomerGroupStore over the database.
 */
#include "ui/customers/customer_group_dialog.h"

namespace smevo::ui {
namespace {

// Texts for both modes. The failure prefix is the same text whether adding or renaming.
GroupDialogTexts Texts() {
  GroupDialogTexts t;
  t.addCaption = QStringLiteral("增加客户分组");
  t.renameCaption = QStringLiteral("修改客户分组");
  t.emptyName = QStringLiteral("分组名称不能为空。");
  t.nameTaken = QStringLiteral("已经存在这个分组名称，请重新填写！");
  t.nameUnchanged = QStringLiteral("分组名称没有变化。");
  t.added = QStringLiteral("新增分组成功!");
  t.renamed = QStringLiteral("修改分组成功!");
  t.failurePrefix = QStringLiteral("新增分组失败：");
  return t;
}

} // namespace

CustomerGroupDialog::CustomerGroupDialog(QWidget* parent, Database& db, GroupDialogMode mode,
                                         std::int64_t code, const QString& name)
    : GroupDialog(parent, "CustomerGroupDialog", Texts(), CustomerGroupStore(db), mode, code, name) {}

} // namespace smevo::ui
