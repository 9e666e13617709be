// The button row of the editors that step through a list and save into it
// (CustomerEditor, PhraseEditor): "上一条(&P)", "下一条(&N)", "新增(&A)",
// "保存(&S)", the editor's own buttons, "退出(&X)", right-aligned under the
// fields. A new editor of that kind builds its row with MakeEditorRow and
// steps through the list's ListCursor (ui/common/centre_page.h); the example
// to copy is PhraseEditor (ui/phrases/phrase_editor.cpp).
#pragma once

#include <functional>
#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace smevo::ui {

// What the row's buttons do; "退出(&X)" closes the editor (rejected).
struct EditorCommands {
  std::function<void()> previous; // the list's previous row
  std::function<void()> next;     // the list's next row
  std::function<void()> add;      // empty fields for a new row
  std::function<void()> save;
};

struct EditorRow {
  QPushButton* previous = nullptr; // Button_Prior, tool tip "上一条记录"
  QPushButton* next = nullptr;     // Button_Next, tool tip "下一条记录"
  QPushButton* add = nullptr;      // Button_Add
  QPushButton* save = nullptr;     // Button_Save
  QPushButton* exit = nullptr;     // Button_TC
  QHBoxLayout* layout = nullptr;   // the row, for the editor's column
};

// The buttons made in `editor` and wired to the commands; `extra` (the
// editor's own buttons, made and wired by it) stand between "保存" and
// "退出".
EditorRow MakeEditorRow(QDialog* editor, EditorCommands commands, std::initializer_list<QWidget*> extra = {});

} // namespace smevo::ui
