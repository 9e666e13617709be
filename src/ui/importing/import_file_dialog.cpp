/*
 * Builds the shared import window and handles its files. A type combo box switches a two-page
 * stack between a text-file path and an Excel page, whose sheet list and column list are filled
 * from the workbook opened by browsing. Browsing replaces the open workbook and clears both lists,
 * and choosing a sheet refills the column list. Every file read runs on a helper thread through
 * ReadBehindWait, which resets the stop flag that the wait window's cancel sets. A subclass's
 * Confirm gets its data through ReadTextFile, or through ChosenSheet, ColumnNames and
 * OpenedWorkbook.
 */
#include "ui/importing/import_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "app/utils.h"
#include "importing/workbook.h"
#include "importing/workbook_limits.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/wait_window.h"
#include "ui/common/widgets.h"

namespace smevo::ui {
namespace {

// A path field with its browse button beside it.
QWidget* PathField(QWidget* parent, QLineEdit*& edit, QToolButton*& button, const char* editName,
                   const char* buttonName) {
  // The edit takes all spare width (stretch 1) and the button keeps its own size. Both widgets
  // come back through the reference arguments, so the caller keeps them as members.
  auto* box = new QWidget(parent);
  edit = new QLineEdit(box);
  edit->setObjectName(editName);
  button = new QToolButton(box);
  button->setObjectName(buttonName);
  button->setText(QStringLiteral("..."));
  button->setToolTip(QStringLiteral("浏览"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  row->addWidget(edit, 1);
  row->addWidget(button);
  return box;
}

// Hints are shown as plain text and wrap, so a long hint grows downwards instead of widening the
// dialog.
QLabel* Hint(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

} // namespace

ImportFileDialog::ImportFileDialog(QWidget* parent, const char* objectName, const Texts& texts)
    : QDialog(parent, kDialogFlags) {
  setObjectName(objectName);
  setWindowTitle(QStringLiteral("从外部文件中导入客户手机号"));
  setWindowIcon(Picture("import"));

  // Index 0 is the text page and index 1 the Excel page. TextPageShown and FileTypeChanged rely on
  // this order, which matches the order in which the stack's pages are added below.
  ComboBox_LX = new QComboBox(this);
  ComboBox_LX->setObjectName("ComboBox_LX");
  ComboBox_LX->addItems({QStringLiteral("文本文件"), QStringLiteral("Excel文件")});

  Notebook_LX = new QStackedWidget(this);
  Notebook_LX->setObjectName("Notebook_LX");

  auto* textPage = new QWidget(Notebook_LX);
  textPage->setObjectName("TabSheet_WB");
  QWidget* textPath =
      PathField(textPage, Edit_WB_Path, Edit_WB_PathButton, "Edit_WB_Path", "Edit_WB_PathButton");
  Label_WBTS = Hint(textPage, "Label_WBTS", texts.textHint);
  auto* textColumn = new QVBoxLayout(textPage);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->addLayout(MakeFormGrid(textPage, {{QStringLiteral("文件路径："), textPath}}, 360));
  textColumn->addWidget(Label_WBTS);
  textColumn->addStretch(1);

  auto* excelPage = new QWidget(Notebook_LX);
  excelPage->setObjectName("TabSheet_EXCEL");
  QWidget* excelPath = PathField(excelPage, Edit_EXCEL_Path, Edit_EXCEL_PathButton, "Edit_EXCEL_Path",
                                 "Edit_EXCEL_PathButton");
  // The workbook is opened through the browse button only.
  Edit_EXCEL_Path->setReadOnly(true);
  ListBox_Excel_TN = new QListWidget(excelPage);
  ListBox_Excel_TN->setObjectName("ListBox_Excel_TN");
  ListBox_Excel_FN = new QListWidget(excelPage);
  ListBox_Excel_FN->setObjectName("ListBox_Excel_FN");
  for (QListWidget* list : {ListBox_Excel_TN, ListBox_Excel_FN})
    list->setMinimumHeight(140);
  auto* tables = new QLabel(QStringLiteral("数据表名称："), excelPage);
  tables->setBuddy(ListBox_Excel_TN);
  auto* fields = new QLabel(texts.columnLabel, excelPage);
  fields->setBuddy(ListBox_Excel_FN);
  auto* lists = new QGridLayout;
  lists->addWidget(tables, 0, 0);
  lists->addWidget(fields, 0, 1);
  lists->addWidget(ListBox_Excel_TN, 1, 0);
  lists->addWidget(ListBox_Excel_FN, 1, 1);
  Label_EXCELTS = Hint(excelPage, "Label_EXCELTS", texts.excelHint);
  auto* excelColumn = new QVBoxLayout(excelPage);
  excelColumn->setContentsMargins(0, 0, 0, 0);
  excelColumn->addLayout(MakeFormGrid(excelPage, {{QStringLiteral("EXCEL文件路径："), excelPath}}, 360));
  excelColumn->addLayout(lists);
  excelColumn->addWidget(Label_EXCELTS);

  Notebook_LX->addWidget(textPage);
  Notebook_LX->addWidget(excelPage);

  Button_ok = MakeButton(this, "Button_ok", QStringLiteral("确定(&O)"), "ok");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消(&C)"), "cancel");

  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(MakeFormGrid(this, {{QStringLiteral("外部文件类型："), ComboBox_LX}}, 160));
  column->addWidget(Notebook_LX, 1);
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_ok, Button_Cancel}));

  connect(ComboBox_LX, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &ImportFileDialog::FileTypeChanged);
  connect(Edit_WB_PathButton, &QToolButton::clicked, this, &ImportFileDialog::BrowseTextFile);
  connect(Edit_EXCEL_PathButton, &QToolButton::clicked, this, &ImportFileDialog::BrowseWorkbook);
  connect(ListBox_Excel_TN, &QListWidget::currentRowChanged, this, &ImportFileDialog::SheetChosen);
  // Confirm is pure virtual here: each subclass decides what OK reads and when the dialog is
  // accepted.
  connect(Button_ok, &QPushButton::clicked, this, &ImportFileDialog::Confirm);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Setting index 0 while it is already 0 emits no change signal, so the stack's page is also set
  // directly.
  ComboBox_LX->setCurrentIndex(0);
  Notebook_LX->setCurrentIndex(0);
}

ImportFileDialog::~ImportFileDialog() = default;

bool ImportFileDialog::TextPageShown() const { return ComboBox_LX->currentIndex() == 0; }

// Any index other than 1 shows the text page, so an index of -1 falls back to it.
void ImportFileDialog::FileTypeChanged(int index) { Notebook_LX->setCurrentIndex(index == 1 ? 1 : 0); }

void ImportFileDialog::BrowseTextFile() {
  const QString path = CurrentDialogs().OpenFileName(
      this, {QStringLiteral("文本文件"), QStringLiteral("文本文件(*.txt);;所有文件(*)"), {}, {}});
  // A cancelled file dialog returns an empty path, and the path already typed is kept.
  if (!path.isEmpty()) Edit_WB_Path->setText(path);
}

void ImportFileDialog::BrowseWorkbook() {
  const QString path =
      CurrentDialogs().OpenFileName(this, {QStringLiteral("EXCEL文件"),
                                           QStringLiteral("EXCEL文件(*.XLS *.xls *.XLSX *.xlsx *.CSV *.csv)"),
                                           {},
                                           {}});
  if (path.isEmpty()) return;
  Edit_EXCEL_Path->setText(path);
  // The previous workbook is closed before the next one opens; a failure
  // leaves none open and the lists empty.
  workbook_.reset();
  columns_.clear();
  ListBox_Excel_TN->clear();
  ListBox_Excel_FN->clear();
  try {
    const std::string file = U8(path);
    std::unique_ptr<Workbook> opened;
    // The workbook is opened into a local first, so a throw or a cancel leaves workbook_ empty
    // rather than half-set. stop_ is handed in so that the wait's "取消" can end the opening.
    ReadBehindWait([&] { opened = OpenWorkbook(file, &stop_); });
    workbook_ = std::move(opened);
    for (const std::string& sheet : workbook_->SheetNames())
      ListBox_Excel_TN->addItem(Q(sheet));
  } catch (const std::exception& e) {
    workbook_.reset();
    ListBox_Excel_TN->clear();
    // A cancel shows no message, since the operator chose it; nothing listed survives either way.
    if (!Cancelled())
      ShowBox(this, kTitleInfo, QStringLiteral("打开EXCEL文件失败：") + Q(e.what()), BoxIcon::Information);
  }
}

void ImportFileDialog::SheetChosen() {
  // This runs on every change of the current sheet row, including the -1 row when BrowseWorkbook
  // clears the list. The null item then ends it early, leaving the cleared column list.
  ListBox_Excel_FN->clear();
  columns_.clear();
  QListWidgetItem* item = ListBox_Excel_TN->currentItem();
  if (!item || !workbook_) return;
  try {
    const std::string sheet = U8(item->text());
    std::vector<std::string> names;
    // The names are read into a local and moved in only on success, so columns_ and the list stay
    // empty after a throw.
    ReadBehindWait([&] { names = workbook_->ColumnNames(sheet); });
    columns_ = std::move(names);
    for (const std::string& name : columns_)
      ListBox_Excel_FN->addItem(Q(name));
  } catch (const std::exception& e) {
    columns_.clear();
    ListBox_Excel_FN->clear();
    if (!Cancelled())
      ShowBox(this, kTitleInfo, QStringLiteral("打开EXCEL表失败：") + Q(e.what()), BoxIcon::Information);
  }
}

std::string ImportFileDialog::ExistingTextPath() {
  // Trimming keeps blanks around a pasted path from making an existing file look missing. A
  // directory fails isFile as well.
  const std::string path(TrimBlanks(U8(Edit_WB_Path->text())));
  if (path.empty() || !QFileInfo(Q(path)).isFile()) {
    ShowBox(this, kTitleInfo, QStringLiteral("文件不存在"), BoxIcon::Information);
    return {};
  }
  return path;
}

void ImportFileDialog::ReadBehindWait(const std::function<void()>& work) {
  // The flag is reset before every read, so Cancelled() afterwards tells only whether this read
  // was cancelled.
  stop_ = false;
  // The cancel callback only sets stop_. A read ends early only if its work watches that flag.
  WaitNotice wait(QStringLiteral("正在读取文件，请等待。。。"), [this] { stop_ = true; });
  // The wait window is modal meanwhile: the operator's input reaches only its "取消".
  RunOffUiThread(work, QEventLoop::AllEvents);
}

bool ImportFileDialog::ReadTextFile(const std::function<void(const std::string&)>& read) {
  const std::string path = ExistingTextPath();
  if (path.empty()) return false;
  // A device or a file beyond the limit is refused before a byte is read.
  struct stat st {};
  // S_ISREG refuses directories, devices and pipes. The size is held to the same limit that
  // workbook_limits sets for workbooks.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > workbook_limits::kMaxFileBytes) {
    ShowBox(this, kTitleInfo,
            QStringLiteral("读取文件失败：不是普通文件，或文件太大（超过 %1）")
                .arg(Q(workbook_limits::Megabytes(workbook_limits::kMaxFileBytes))),
            BoxIcon::Information);
    return false;
  }
  try {
    ReadBehindWait([&] { read(path); });
  } catch (const std::exception& e) {
    // A file that is there but cannot be read (or decoded) imports nothing.
    if (!Cancelled()) ShowFailure(this, QStringLiteral("读取文件失败："), e);
    return false;
  }
  return !Cancelled(); // a text file's reading ends on its own; a cancelled one imports nothing
}

std::string ImportFileDialog::ChosenSheet() {
  QListWidgetItem* item = ListBox_Excel_TN->currentItem();
  // A missing selection and a workbook that failed to open both count as no sheet chosen.
  if (!item || !workbook_) {
    ShowBox(this, kTitleInfo, QStringLiteral("错误，没有选择数据表。"), BoxIcon::Information);
    return {};
  }
  return U8(item->text());
}

} // namespace smevo::ui
