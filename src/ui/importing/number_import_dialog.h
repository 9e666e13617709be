// NumberImportDialog, "从外部文件中导入客户手机号": numbers for the compose page from
// a text file (one number per line) or a workbook column, sorted by carrier.
// The caller reads Numbers() when the dialog ends with OK.
#pragma once

#include "importing/number_import.h"
#include "ui/importing/import_file_dialog.h"

namespace smevo::ui {

class NumberImportDialog : public ImportFileDialog {
  Q_OBJECT

public:
  explicit NumberImportDialog(QWidget* parent = nullptr);
  // China Mobile, China Unicom and China Telecom numbers in reading order,
  // duplicates kept; emptied at each "确定(&O)".
  const CarrierNumbers& Numbers() const { return numbers_; }

protected slots:
  void Confirm() override;

private:
  CarrierNumbers numbers_;
};

} // namespace smevo::ui
