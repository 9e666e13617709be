/*
 * A dialog that writes a new phrase or changes the phrase library's current one, with a group tree
 * and a text box, and steps through the library's list. Construction only builds the widgets; the
 * tree is filled and the text loaded on the first show. Together, guid_ and mode_ decide what Save
 * does: it inserts in New mode or when guid_ is empty, and otherwise updates the row with that
 * GUID. The editor moves the shared ListCursor through StepCursor and RefreshCursor, so the
 * library's current row follows what the editor shows.
 */
#include "ui/phrases/phrase_editor.h"

#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/error.h"
#include "sending/phrase_text.h"
#include "ui/common/category_tree_widget.h"
#include "ui/common/dialogs.h"
#include "ui/common/editor_row.h"
#include "ui/common/first_show.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {

// `db` and `list` are held by reference and must outlive the dialog.
PhraseEditor::PhraseEditor(Database& db, ListCursor& list, Mode mode, QWidget* parent)
    : QDialog(parent, kDialogFlags), db_(db), list_(list), mode_(mode) {
  setObjectName("Form_DYXXZL");
  setWindowTitle(QStringLiteral("短语详细资料"));
  setWindowIcon(Picture("phrase"));

  TreeView_DY = new QTreeWidget(this);
  TreeView_DY->setObjectName("TreeView_DY");
  TreeView_DY->setHeaderHidden(true);
  TreeView_DY->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView_DY->setMinimumHeight(180);
  Memo_DY = new QPlainTextEdit(this);
  Memo_DY->setObjectName("Memo_DY");
  Memo_DY->setMinimumHeight(110);
  const EditorRow buttons = MakeEditorRow(this, {.previous = [this] { ShowPrevious(); },
                                                 .next = [this] { ShowNext(); },
                                                 .add = [this] { NewPhrase(); },
                                                 .save = [this] { Save(); }});

  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(MakeFormGrid(
      this, {{QStringLiteral("短语栏目："), TreeView_DY}, {QStringLiteral("短语内容："), Memo_DY}}, 360));
  column->addSpacing(8);
  column->addLayout(buttons.layout);

  // No database access happens before the first show; mode_ at that moment decides between an
  // empty form and the list's current row.
  OnFirstShow(this, [this] { FormShow(); });
}

void PhraseEditor::FormShow() {
  // The tree must be filled before LoadCurrent, because SelectGroup searches its items; if the
  // fill fails the tree stays empty and no group can be chosen.
  FillTreeOrShowFailure(TreeView_DY, db_, CategoryTreeKind::PhraseEditor, this);
  if (mode_ == Mode::New)
    Clear();
  else
    LoadCurrent();
}

// Emptying guid_ makes the next Save insert even in Modify mode. With an empty tree nothing is
// selected, so Save refuses for want of a group.
void PhraseEditor::Clear() {
  guid_.clear();
  TreeView_DY->clearSelection();
  if (QTreeWidgetItem* first = TreeView_DY->topLevelItem(0)) {
    TreeView_DY->setCurrentItem(first);
    first->setSelected(true);
  }
  Memo_DY->clear();
  Memo_DY->setFocus();
}

void PhraseEditor::LoadCurrent() {
  const std::string guid = list_.CursorKey();
  // An empty key means the list has no current row, so the form is cleared instead.
  if (guid.empty()) {
    Clear();
    return;
  }
  // guid_ is set before the lookup, so even when the row is gone or the lookup throws, Save still
  // targets this GUID, and an update that finds no row reports the failure.
  guid_ = guid;
  std::optional<PhraseRow> row;
  try {
    row = FindPhrase(db_, guid);
  } catch (const std::exception& e) {
    ShowFailure(this, Q(StyleOf(CategoryTreeKind::PhraseEditor).failurePrefix), e, kTitleInfo,
                BoxIcon::Critical);
  }
  // A phrase deleted meanwhile shows empty; saving it then fails.
  QString text = row ? Q(row->XXNR) : QString();
  // Line ends are reduced to "\n" for the text box; SendItems on the library page does the same.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Memo_DY->setPlainText(text);
  // With no row, -1 is searched for, which leaves the tree with no selection unless some item
  // carries that code.
  SelectGroup(row ? row->LMDM : -1);
}

// Matching is by text: each item's kCodeRole data as a string against QString::number(code), so
// code 12 matches an item whose data reads "12". The first match in the iterator's depth-first
// order wins, and a code that matches no item leaves nothing selected.
void PhraseEditor::SelectGroup(std::int64_t code) {
  TreeView_DY->clearSelection();
  TreeView_DY->setCurrentItem(nullptr);
  const QString wanted = QString::number(code);
  for (QTreeWidgetItemIterator it(TreeView_DY); *it; ++it) {
    if ((*it)->data(0, kCodeRole).toString() == wanted) {
      TreeView_DY->setCurrentItem(*it);
      (*it)->setSelected(true);
      TreeView_DY->scrollToItem(*it);
      return;
    }
  }
}

// Stepping always switches to Modify. At the start of the list StepCursor(-1) fails and the shown
// phrase stays unless guid_ is empty.
void PhraseEditor::ShowPrevious() {
  mode_ = Mode::Modify;
  if (list_.StepCursor(-1))
    LoadCurrent();
  else if (guid_.empty())
    LoadCurrent(); // a modify mode with no phrase shown would write over a row unseen
}

void PhraseEditor::ShowNext() {
  mode_ = Mode::Modify;
  if (list_.StepCursor(1))
    LoadCurrent();
  else if (guid_.empty())
    LoadCurrent();
}

void PhraseEditor::NewPhrase() {
  Clear();
  mode_ = Mode::New;
}

void PhraseEditor::Save() {
  // The text is checked before the group; a refusal shows its message and puts focus back on the
  // text.
  const PhraseText phrase = CheckPhraseText(U8(Memo_DY->toPlainText()));
  if (phrase.refusal) {
    ShowBox(this, kTitleInfo, Q(*phrase.refusal), BoxIcon::Information);
    Memo_DY->setFocus();
    return;
  }
  const QList<QTreeWidgetItem*> chosen = TreeView_DY->selectedItems();
  if (chosen.isEmpty()) {
    ShowBox(this, kTitleInfo, QStringLiteral("您没有选择栏目"), BoxIcon::Information);
    TreeView_DY->setFocus();
    return;
  }
  // Only the first selected item counts, since the tree allows a single selection; a code that is
  // not numeric converts to 0.
  const std::int64_t group = chosen.first()->data(0, kCodeRole).toString().toLongLong();
  std::string saved;
  try {
    // An empty guid_ inserts even in Modify mode, for example after stepping on an empty list.
    if (mode_ == Mode::New || guid_.empty()) {
      saved = InsertPhrase(db_, group, phrase.text);
    } else {
      PhraseRow row{guid_, group, phrase.text, {}};
      // UpdatePhrase returns the rows it changed; 0 means the phrase was deleted meanwhile, and
      // throwing sends that case to the same failure box as a database error.
      if (UpdatePhrase(db_, row) == 0) throw DatabaseError("这条短语已不在短语库中");
      saved = guid_;
    }
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("保存短语失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  // After a successful save the editor keeps working on the saved row, so a second Save updates it
  // instead of inserting again, and the list is refreshed onto that row.
  mode_ = Mode::Modify;
  guid_ = saved;
  list_.RefreshCursor(saved);
  ShowBox(this, kTitleInfo, QStringLiteral("保存短语成功!"), BoxIcon::Information);
}

} // namespace smevo::ui
