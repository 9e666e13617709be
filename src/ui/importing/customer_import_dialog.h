// CustomerImportDialog, "从外部文件中导入客户手机号": customer import records for the
// customer editor (name, number, company, QQ), from a text file (one line
// per customer, split at its separators) or a workbook sheet (the cells of
// the columns whose names hold "姓名", "手机", "公司" and "QQ", as they
// stand). Nothing is checked here: the caller reads ImportRecords() when the
// dialog ends with OK and stores them (ImportCustomers).
#pragma once

#include <string>
#include <vector>

#include "importing/customer_import.h"
#include "ui/importing/import_file_dialog.h"

namespace smevo::ui {

class CustomerImportDialog : public ImportFileDialog {
  Q_OBJECT

public:
  explicit CustomerImportDialog(QWidget* parent = nullptr);
  // The records in source order, not yet validated; emptied at each "确定(&O)".
  const std::vector<CustomerImportRecord>& ImportRecords() const { return records_; }

protected slots:
  void Confirm() override;

private:
  std::vector<CustomerImportRecord> records_;
};

} // namespace smevo::ui
