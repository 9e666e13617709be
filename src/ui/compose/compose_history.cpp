// The compose page's "导入历史短信" and "导入历史手机号码": the history picker
// in content or numbers mode; its result replaces the message box or the
// number box.
#include <optional>

#include "store/database.h"
#include "ui/common/dialogs.h"
#include "ui/common/wait_window.h"
#include "ui/compose/compose_page.h"
#include "ui/records/history_picker.h"

namespace smevo::ui {

void ComposePage::ImportHistory(bool numbers) {
  Database* db = database_ ? database_() : nullptr;
  if (!db) return;
  std::optional<WaitNotice> wait(std::in_place);
  HistoryPicker picker(*db, numbers, this);
  wait.reset();
  if (ExecModal(picker) != QDialog::Accepted) return;
  if (numbers)
    SetNumbers(picker.PickedNumbers);
  else
    SetMessageText(picker.PickedContent);
}

} // namespace smevo::ui
