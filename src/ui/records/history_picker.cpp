/*
 * Builds the history picker: a ListPanel with a filter row (send-time check box, two date pickers,
 * a content field), a message grid and a memo bound to the current row's SJHM field. The first
 * show sets both dates to today, labels the accept button by PickNumbers and searches at once.
 * Query builds a SentByContentList statement from the optional date range and the content
 * fragment. AcceptChoice reads SJHM or XXNR of the current row, as PickNumbers says, into
 * PickedNumbers or PickedContent and accepts.
 */
#include "ui/records/history_picker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

#include "store/messages.h"
#include "ui/common/date_filter.h"
#include "ui/common/dialogs.h"
#include "ui/common/first_show.h"
#include "ui/common/list_page.h"
#include "ui/common/widgets.h"
#include "ui/records/records_common.h"

namespace smevo::ui {

// PickNumbers is only read in FormShow and AcceptChoice, so a caller may still change it after
// construction and before the first show.
HistoryPicker::HistoryPicker(Database& db, bool pickNumbers, QWidget* parent)
    : QDialog(parent, kDialogFlags), PickNumbers(pickNumbers) {
  setObjectName("HistoryPicker");
  setWindowTitle(QStringLiteral("导入历史记录"));

  auto* heading = new QLabel(QStringLiteral("查询条件"), this);
  heading->setObjectName("Label_CXTJ");
  heading->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));

  list_ = new ListPanel(db, this);
  CheckBox_FSSJ = new QCheckBox(QStringLiteral("发送时间："), this);
  CheckBox_FSSJ->setObjectName("CheckBox_FSSJ");
  CheckBox_FSSJ->setChecked(true);
  DateTimePicker1 = MakeDatePicker(this, "DateTimePicker1");
  DateTimePicker2 = MakeDatePicker(this, "DateTimePicker2");
  RzEdit1 = new QLineEdit(this);
  RzEdit1->setObjectName("RzEdit1");
  auto* query = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  QHBoxLayout* filters = list_->FilterRow();
  filters->addWidget(CheckBox_FSSJ);
  AddLabeled(filters, QStringLiteral("开始时间"), DateTimePicker1);
  AddLabeled(filters, QStringLiteral("结束时间"), DateTimePicker2);
  AddLabeled(filters, QStringLiteral("短信内容："), RzEdit1);
  filters->addWidget(query);
  filters->addStretch(1);

  const CellFormat dateTime{CellFormat::Kind::DateTime, {}};
  DBGrid_KH = list_->AddGrid("DBGrid_KH", {{"FSMC", QStringLiteral("发送标志"), 80},
                                           {"DXMC", QStringLiteral("短信类型"), 80},
                                           {"ZHXGRQ", QStringLiteral("最后修改日期"), 120,
                                            Qt::AlignLeft | Qt::AlignVCenter, dateTime},
                                           {"XXNR", QStringLiteral("短信内容"), 640}});
  // The memo shows SJHM of the grid's current row, the message's numbers, which are not a grid
  // column.
  RzDBMemo1 = list_->AddFieldMemo(DBGrid_KH, "RzDBMemo1", "SJHM");
  list_->SetOpenFailurePrefix(QStringLiteral("打开历史短信表失败："));

  // Left without text here because FormShow labels it from PickNumbers, which may change after
  // construction.
  Button_ExportAll = MakeButton(this, "Button_ExportAll", QString(), "ok");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消导入(&E)"), "cancel");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addLayout(MakeButtonRow({Button_ExportAll, Button_Cancel}));
  resize(1000, 560);

  connect(query, &QPushButton::clicked, this, &HistoryPicker::RunSearch);
  connect(CheckBox_FSSJ, &QCheckBox::clicked, this, &HistoryPicker::DateFilterTicked);
  connect(Button_ExportAll, &QPushButton::clicked, this, &HistoryPicker::AcceptChoice);
  connect(DBGrid_KH, &QTableView::doubleClicked, this, &HistoryPicker::AcceptChoice);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  OnFirstShow(this, [this] { FormShow(); });
}

void HistoryPicker::FormShow() {
  // Both pickers start at today's date, and the search runs at once, so the list opens filled,
  // unlike the phrase picker.
  const QDate today = DayOf(Now());
  DateTimePicker1->setDate(today);
  DateTimePicker2->setDate(today);
  CheckBox_FSSJ->setChecked(true);
  SetPickersEnabled({DateTimePicker1, DateTimePicker2}, true, false);
  Button_ExportAll->setText(PickNumbers ? QStringLiteral("导入当前选择的手机号码")
                                        : QStringLiteral("导入当前选择的短信内容"));
  RunSearch();
}

// Clearing "发送时间" drops the date range: every message is then listed.
ListQuery HistoryPicker::Query() const {
  std::optional<DayRange> days;
  // The two picked days go to HistoryDays in picker order; the content fragment is trimmed by
  // TypedText and applies in both cases.
  if (CheckBox_FSSJ->isChecked()) days = HistoryDays(PickedDay(DateTimePicker1), PickedDay(DateTimePicker2));
  return SentByContentList(days, TypedText(RzEdit1));
}

void HistoryPicker::RunSearch() { list_->RunQuery(Query()); }

void HistoryPicker::DateFilterTicked() {
  // Only the pickers' enabled state changes; the list keeps its rows until the next query.
  SetPickersEnabled({DateTimePicker1, DateTimePicker2}, CheckBox_FSSJ->isChecked());
}

void HistoryPicker::AcceptChoice() {
  const int row = list_->CurrentRow();
  // Both an empty list and no current row (-1) warn and leave the dialog open.
  if (list_->Model()->rowCount() == 0 || row < 0) {
    Warn(this, QStringLiteral("当前没有历史记录数据"));
    return;
  }
  // Read from the model's stored row, not the grid's cell text; SJHM is reachable only this way
  // since the grid does not show it.
  const QString value = QString::fromStdString(list_->Model()->Stored(row, PickNumbers ? "SJHM" : "XXNR"));
  if (PickNumbers)
    PickedNumbers = value;
  else
    PickedContent = value;
  accept();
}

} // namespace smevo::ui
