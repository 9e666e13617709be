/*
 * Gives the shared group dialog the phrase group texts and the phrase group store, always in add
 * mode.
 */
#include "ui/phrases/phrase_group_dialog.h"

namespace smevo::ui {
namespace {

GroupDialogTexts PhraseGroupTexts() {
  GroupDialogTexts t;
  t.addCaption = QStringLiteral("增加短语分组");
  t.emptyName = QStringLiteral("短语分组名称不能为空。");
  t.nameTaken = QStringLiteral("已经存在这个短语分组名称，请重新填写！");
  t.added = QStringLiteral("新增短语分组成功!");
  t.failurePrefix = QStringLiteral("新增短语分组失败：");
  return t;
}

} // namespace

// The mode is fixed at Add, so this dialog never renames a group; the parent's code and name pass
// straight through to GroupDialog.
PhraseGroupDialog::PhraseGroupDialog(Database& db, std::int64_t parentCode, const QString& parentName,
                                     QWidget* parent)
    : GroupDialog(parent, "Form_ZJDYFZ", PhraseGroupTexts(), PhraseGroupStore(db), GroupDialogMode::Add,
                  parentCode, parentName) {}

} // namespace smevo::ui
