// CustomerImportDialog, "从外部文件中导入客户手机号": customer import records for the
// customer editor, one line of text per customer ("姓名;手机;公司;QQ"), from a
// text file (its lines as they are) or a workbook sheet (the columns whose
// names hold "姓名", "手机", "公司" and "QQ"). Nothing is checked here: the
// caller reads ImportRecords() when the dialog ends with OK and stores them
// (CustomerRowsFromRecords, then ImportCustomerRecords).
#pragma once

#include <string>
#include <vector>

#include "ui/importing/import_file_dialog.h"

namespace smevo::ui {

class CustomerImportDialog : public ImportFileDialog {
  Q_OBJECT

public:
  explicit CustomerImportDialog(QWidget* parent = nullptr);
  // The records in source order, not yet validated; emptied at each "确定(&O)".
  const std::vector<std::string>& ImportRecords() const { return records_; }

protected slots:
  void Confirm() override;

private:
  std::vector<std::string> records_;
};

} // namespace smevo::ui
