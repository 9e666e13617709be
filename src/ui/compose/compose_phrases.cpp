// The compose page's "导入短语": a phrase from the library replaces the
// message text.
#include "ui/common/dialogs.h"
#include "ui/common/wait_window.h"
#include "ui/compose/compose_page.h"
#include "ui/phrases/phrase_picker.h"

namespace smevo::ui {

void ComposePage::ImportPhrase() {
  Database* db = database_ ? database_() : nullptr;
  if (!db) return; // no store before the login
  PhrasePicker picker(*db, this);
  if (ExecModal(picker) != QDialog::Accepted) return;
  WaitNotice wait;
  SetMessageText(picker.PickedPhrase);
}

} // namespace smevo::ui
