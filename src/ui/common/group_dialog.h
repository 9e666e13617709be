// The small dialog that adds a group under a parent or gives a group a new
// name, for either group forest (customer groups, phrase groups). Each
// window that uses it names it and gives it its texts and the store
// operations of its forest (customers/customer_group_dialog for customer groups is the example).
//
// Its fields: Label29 ("上级分组：" when adding, "当前名称：" when renaming) and
// the read-only Edit_SJLB (the parent's name or the group's current name),
// Label3 "分组名称：" and Edit_LBMC (the new name), Button_OK "确定(&O)" and
// Button_Exit "退出(&X)". A new name must differ from the names of the other
// groups under the same parent.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace smevo {
class Database;
}

namespace smevo::ui {

enum class GroupDialogMode { Add, Rename };

struct GroupDialogTexts {
  QString addCaption;    // window title when adding
  QString renameCaption; // window title when renaming (unused where groups are never renamed)
  QString emptyName;     // the name is empty after trimming
  QString nameTaken;     // a sibling has the name
  QString nameUnchanged; // renaming to the current name
  QString added;         // information box after adding
  QString renamed;       // information box after renaming
  QString failurePrefix; // a failing statement: prefix + the error's message
};

// The store operations of one forest.
struct GroupStore {
  // The code of the group with this name under this parent (0: the top).
  std::function<std::optional<std::int64_t>(const std::string& name, std::int64_t parent)> codeOf;
  // Inserts the group and returns its new code.
  std::function<std::int64_t(const std::string& name, std::int64_t parent)> insert;
  // The parent of a group (rename only); nullopt when the group is gone.
  std::function<std::optional<std::int64_t>(std::int64_t code)> parentOf;
  // Gives the group a new name (rename only).
  std::function<void(std::int64_t code, const std::string& name)> rename;
};
GroupStore CustomerGroupStore(Database& db);
GroupStore PhraseGroupStore(Database& db);

class GroupDialog : public QDialog {
  Q_OBJECT

public:
  // Adding: `code` and `name` are the parent's (0 and the first root's text
  // for the top). Renaming: the group's own code and current name.
  GroupDialog(QWidget* parent, const char* objectName, GroupDialogTexts texts, GroupStore store,
              GroupDialogMode mode, std::int64_t code, const QString& name);

  // After OK: the name given (trimmed) and, when adding, the new group's code.
  const QString& NewName() const { return newName_; }
  std::int64_t NewCode() const { return newCode_; }
  GroupDialogMode Mode() const { return mode_; }

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void Confirm();

private:
  // Refusal of the typed name: a warning box, the focus back in Edit_LBMC.
  void Refuse(const QString& text);

  GroupDialogTexts texts_;
  GroupStore store_;
  GroupDialogMode mode_;
  std::int64_t code_;
  QString currentName_;
  QString newName_;
  std::int64_t newCode_ = 0;

  QLabel* Label29;
  QLineEdit* Edit_SJLB;
  QLabel* Label3;
  QLineEdit* Edit_LBMC;
  QPushButton* Button_OK;
  QPushButton* Button_Exit;
};

} // namespace smevo::ui
