// The compose page's "导入短语": a phrase from the library replaces the
// message text.
#include "ui/common/Unit_SearchProgress.h"
#include "ui/common/dialogs.h"
#include "ui/compose/Unit_FSDX.h"
#include "ui/phrases/Unit_DRDY.h"

namespace smevo::ui {

void TForm_FSDX::RzBitBtn1Click() {
  Database* db = database_ ? database_() : nullptr;
  if (!db) return; // no store before the login
  TForm_DRDY picker(*db, this);
  if (ExecModal(picker) != QDialog::Accepted) return;
  WaitNotice wait;
  SetMessageText(picker.PickedPhrase);
}

} // namespace smevo::ui
