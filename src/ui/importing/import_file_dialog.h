// ImportFileDialog: what the two import dialogs share. The operator chooses
// "文本文件" or "Excel文件" under "外部文件类型："; the text page takes a path
// (typed or browsed), the Excel page a workbook opened through its browse
// button only, whose sheets and the chosen sheet's columns are listed. The
// dialog keeps the workbook open until it closes. Files are read on a helper
// thread behind the wait window, whose "取消" ends the reading. NumberImportDialog (numbers)
// and CustomerImportDialog (customer records) add what "确定(&O)" does.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace smevo {
class Workbook;
}

namespace smevo::ui {

class ImportFileDialog : public QDialog {
  Q_OBJECT

public:
  ~ImportFileDialog() override;

protected:
  struct Texts {
    QString textHint;    // under the text path
    QString columnLabel; // the caption of ListBox_Excel_FN
    QString excelHint;   // under the Excel lists
  };
  ImportFileDialog(QWidget* parent, const char* objectName, const Texts& texts);

  bool TextPageShown() const;
  // Edit_WB_Path's text, trimmed; shows "文件不存在" and returns empty when
  // there is no such file.
  std::string ExistingTextPath();
  // Runs `read` on the text page's file behind the wait window: false when
  // there is no such file, it is too large, `read` threw ("读取文件失败："
  // shown; the file imports nothing) or the operator cancelled (nothing shown).
  bool ReadTextFile(const std::function<void(const std::string&)>& read);
  // Runs `work` (reading the opened workbook; no widget) on a helper thread
  // behind the wait window with "取消", which ends the workbook's reading.
  // Exceptions reach the caller; Cancelled() tells whether one came from "取消".
  void ReadBehindWait(const std::function<void()>& work);
  bool Cancelled() const { return stop_.load(); }
  // The chosen sheet's name (empty: "错误，没有选择数据表。" was shown).
  std::string ChosenSheet();
  Workbook* OpenedWorkbook() { return workbook_.get(); }
  // The column names of the chosen sheet, as listed.
  const std::vector<std::string>& ColumnNames() const { return columns_; }

  QComboBox* ComboBox_LX;
  QStackedWidget* Notebook_LX;
  QLineEdit* Edit_WB_Path;
  QToolButton* Edit_WB_PathButton;
  QLabel* Label_WBTS;
  QLineEdit* Edit_EXCEL_Path;
  QToolButton* Edit_EXCEL_PathButton;
  QListWidget* ListBox_Excel_TN;
  QListWidget* ListBox_Excel_FN;
  QLabel* Label_EXCELTS;
  QPushButton* Button_ok;
  QPushButton* Button_Cancel;

protected slots:
  virtual void Confirm() = 0;

private slots:
  void FileTypeChanged(int index);
  void BrowseTextFile();
  void BrowseWorkbook();
  void SheetChosen();

private:
  std::atomic<bool> stop_{false}; // "取消" of the wait; the workbook reads watch it
  std::unique_ptr<Workbook> workbook_;
  std::vector<std::string> columns_;
};

} // namespace smevo::ui
