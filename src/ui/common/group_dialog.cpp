/*
 * Implements the add-or-rename group dialog and the adapters that bind it to the customer-group
 * and phrase-group tables. CustomerGroupStore and PhraseGroupStore wrap each forest's database
 * functions in GroupStore lambdas. GroupDialog holds one such store and builds a two-row form. On
 * OK it checks the trimmed name, inserts or renames through the store and accepts. The caller then
 * reads NewName and NewCode.
 */
#include "ui/common/group_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/utils.h"
#include "store/groups.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {

GroupStore CustomerGroupStore(Database& db) {
  GroupStore s;
  // Each lambda captures db by reference, so the Database must outlive the returned store and any
  // dialog that holds it.
  s.codeOf = [&db](const std::string& name, std::int64_t parent) {
    return CustomerGroupCode(db, name, parent);
  };
  s.insert = [&db](const std::string& name, std::int64_t parent) {
    return InsertCustomerGroup(db, name, parent);
  };
  s.parentOf = [&db](std::int64_t code) -> std::optional<std::int64_t> {
    auto row = FindCustomerGroup(db, code);
    // A group that cannot be found gives nullopt, which makes Confirm skip its sibling check.
    if (!row) return std::nullopt;
    return row->SJLBDM;
  };
  s.rename = [&db](std::int64_t code, const std::string& name) { RenameCustomerGroup(db, code, name); };
  return s;
}

// Same shape as CustomerGroupStore, over the phrase-group functions; the parent comes from SJLMDM.
GroupStore PhraseGroupStore(Database& db) {
  GroupStore s;
  s.codeOf = [&db](const std::string& name, std::int64_t parent) {
    return PhraseGroupCode(db, name, parent);
  };
  s.insert = [&db](const std::string& name, std::int64_t parent) {
    return InsertPhraseGroup(db, name, parent);
  };
  s.parentOf = [&db](std::int64_t code) -> std::optional<std::int64_t> {
    auto row = FindPhraseGroup(db, code);
    if (!row) return std::nullopt;
    return row->SJLMDM;
  };
  s.rename = [&db](std::int64_t code, const std::string& name) { RenamePhraseGroup(db, code, name); };
  return s;
}

GroupDialog::GroupDialog(QWidget* parent, const char* objectName, GroupDialogTexts texts, GroupStore store,
                         GroupDialogMode mode, std::int64_t code, const QString& name)
    : QDialog(parent, kDialogFlags), texts_(std::move(texts)), store_(std::move(store)), mode_(mode),
      code_(code), currentName_(name) {
  setObjectName(objectName);
  // The mode picks only the title and the first label; both modes share the same fields.
  const bool adding = mode_ == GroupDialogMode::Add;
  setWindowTitle(adding ? texts_.addCaption : texts_.renameCaption);

  Label29 = new QLabel(adding ? QStringLiteral("上级分组：") : QStringLiteral("当前名称："), this);
  Label29->setObjectName("Label29");
  // Shows `name` read-only: the parent's name when adding, the current name when renaming; only
  // Edit_LBMC takes input.
  Edit_SJLB = new QLineEdit(name, this);
  Edit_SJLB->setObjectName("Edit_SJLB");
  Edit_SJLB->setReadOnly(true);
  Label3 = new QLabel(QStringLiteral("分组名称："), this);
  Label3->setObjectName("Label3");
  Edit_LBMC = new QLineEdit(this);
  Edit_LBMC->setObjectName("Edit_LBMC");
  Label29->setBuddy(Edit_SJLB);
  Label3->setBuddy(Edit_LBMC);

  Button_OK = MakeButton(this, "Button_OK", QStringLiteral("确定(&O)"), "ok");
  Button_Exit = MakeButton(this, "Button_Exit", QStringLiteral("退出(&X)"), "cancel");
  connect(Button_OK, &QPushButton::clicked, this, &GroupDialog::Confirm);
  connect(Button_Exit, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(10);
  grid->addWidget(Label29, 0, 0);
  grid->addWidget(Edit_SJLB, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(Edit_LBMC, 1, 1);
  grid->setColumnMinimumWidth(1, 220);
  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(grid);
  column->addSpacing(12);
  column->addLayout(MakeButtonRow({Button_OK, Button_Exit}));
}

void GroupDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus is set after the base show, so typing starts in the name field each time the dialog
  // appears.
  Edit_LBMC->setFocus();
}

void GroupDialog::Refuse(const QString& text) {
  Warn(this, text);
  Edit_LBMC->setFocus();
}

void GroupDialog::Confirm() {
  const std::string name(TrimBlanks(U8(Edit_LBMC->text())));
  // Blanks are trimmed before any check, so a name made only of blanks is refused as empty.
  if (name.empty()) return Refuse(texts_.emptyName);
  try {
    if (mode_ == GroupDialogMode::Add) {
      // In add mode code_ is the parent, so this looks for a sibling with the same name; adding
      // "A" under parent 5 where "A" already exists is refused.
      if (store_.codeOf(name, code_)) return Refuse(texts_.nameTaken);
      newCode_ = store_.insert(name, code_);
      newName_ = Q(name);
      ShowBox(this, kTitleInfo, texts_.added, BoxIcon::Information);
    } else {
      // An exact QString comparison against the name the dialog was opened with.
      if (Q(name) == currentName_) return Refuse(texts_.nameUnchanged);
      // Unique among the siblings, as when adding; the group itself does
      // not count.
      const std::optional<std::int64_t> parent = store_.parentOf(code_);
      // When the group is gone, no sibling check is made and the rename is still attempted.
      if (parent) {
        const std::optional<std::int64_t> holder = store_.codeOf(name, *parent);
        if (holder && *holder != code_) return Refuse(texts_.nameTaken);
      }
      store_.rename(code_, name);
      newName_ = Q(name);
      ShowBox(this, kTitleInfo, texts_.renamed, BoxIcon::Information);
    }
  } catch (const std::exception& e) {
    // A store failure shows a critical box and returns without accepting, so the dialog stays open
    // for another try or exit.
    ShowBox(this, kTitleInfo, texts_.failurePrefix + QString::fromUtf8(e.what()), BoxIcon::Critical);
    return;
  }
  // Reached only after a successful insert or rename, so an Accepted result means NewName (and
  // NewCode when adding) is filled.
  accept();
}

} // namespace smevo::ui
