// PhraseEditor, "短语详细资料": the phrase editor. It writes a new phrase or
// changes one, chooses its group, and steps through the phrase library's
// list (the library owns the list; the editor moves its current row).
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "store/phrases.h"
#include "ui/common/centre_page.h"

class QPlainTextEdit;
class QTreeWidget;

namespace smevo {
class Database;
}

namespace smevo::ui {

class PhraseEditor : public QDialog {
  Q_OBJECT

public:
  enum class Mode { New, Modify };

  // `db` is the main window's connection; `list` the library's list (keyed
  // by GUID). In Modify mode the editor shows the list's current row.
  PhraseEditor(Database& db, ListCursor& list, Mode mode, QWidget* parent = nullptr);

  Mode CurrentMode() const { return mode_; }

private slots:
  void ShowPrevious();
  void ShowNext();
  void NewPhrase();
  void Save();

private:
  void FormShow();
  // No phrase: the first group chosen, the text empty.
  void Clear();
  // The list's current row as stored: its text, its group chosen (none when
  // the group is not in the tree).
  void LoadCurrent();
  void SelectGroup(std::int64_t code);

  Database& db_;
  ListCursor& list_;
  Mode mode_;
  // The phrase that Modify mode saves into.
  std::string guid_;

  QTreeWidget* TreeView_DY;
  QPlainTextEdit* Memo_DY;
};

} // namespace smevo::ui
