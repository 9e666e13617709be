/*
 * Builds the sent-history page with two grids on one ListPage: by number, one row per recipient
 * from SentByNumberList, and by content, one row per message from SentByContentList with a memo of
 * its numbers. A radio group picks the mode; ShowMode stores it in mode_, swaps the visible grid
 * and memo, and runs that mode's query. Search, delete, export and clear all follow mode_, and
 * FormShow sets the range to a week back through tomorrow before the first search.
 */
#include "ui/records/sent_history_page.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableView>
#include <chrono>

#include "app/utils.h"
#include "store/messages.h"
#include "ui/common/date_filter.h"
#include "ui/common/dialogs.h"
#include "ui/records/records_common.h"

namespace smevo::ui {

SentHistoryPage::SentHistoryPage(Database& db, const PageLinks&, QWidget* parent)
    : ListPage(db, QStringLiteral("短信中心——查看历史短信"), parent), db_(db) {
  setObjectName("SentHistoryPage");
  setWindowTitle(QStringLiteral("查看历史短信"));
  auto* query = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  auto* remove = MakeButton(this, "Button_DeleteRecord", QStringLiteral("删除当前记录(&D)"), "delete");
  auto* save = MakeButton(this, "Button_Export", QStringLiteral("导出(&P)"), "export");
  auto* clear = MakeButton(this, "Button_ClearHistory", QStringLiteral("清除历史(&D)"), "delete");
  for (QPushButton* b : {query, remove, save, clear})
    ToolRow()->addWidget(b);
  ToolRow()->addStretch(1);

  // "显示方式": two columns, by content and by number (selected at creation).
  auto* modes = new QGroupBox(QStringLiteral("显示方式"), this);
  modes->setObjectName("RzRadioGroup1");
  byContent_ = new QRadioButton(QStringLiteral("发送内容"), modes);
  byContent_->setObjectName("RzRadioGroup1_0");
  byNumber_ = new QRadioButton(QStringLiteral("手机号码"), modes);
  byNumber_->setObjectName("RzRadioGroup1_1");
  // Checked before the button group is built and connected, so this initial check sends no
  // idToggled.
  byNumber_->setChecked(true);
  auto* group = new QButtonGroup(modes);
  // The button ids are the Mode values, which lets idToggled's id be cast straight to Mode.
  group->addButton(byContent_, kByContent);
  group->addButton(byNumber_, kByNumber);
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->addWidget(byContent_);
  modeRow->addWidget(byNumber_);
  FilterRow()->addWidget(modes);

  DateTimePicker1 = MakeDatePicker(this, "DateTimePicker1");
  DateTimePicker2 = MakeDatePicker(this, "DateTimePicker2");
  RzEdit2 = new QLineEdit(this);
  RzEdit2->setObjectName("RzEdit2");
  RzEdit1 = new QLineEdit(this);
  RzEdit1->setObjectName("RzEdit1");
  AddLabeled(FilterRow(), QStringLiteral("开始时间"), DateTimePicker1);
  AddLabeled(FilterRow(), QStringLiteral("结束时间"), DateTimePicker2);
  AddLabeled(FilterRow(), QStringLiteral("手机号码"), RzEdit2);
  AddLabeled(FilterRow(), QStringLiteral("短信内容"), RzEdit1);
  FilterRow()->addStretch(1);

  const CellFormat dateTime{CellFormat::Kind::DateTime, {}};
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  // By-number grid: one row per recipient with its own send time FSSJ and status; its hidden-title
  // GUID column identifies the status row.
  RzDBGrid_MX = AddGrid("RzDBGrid_MX", {{"FSMC", QStringLiteral("发送标志"), 80},
                                        {"DXMC", QStringLiteral("短信类型"), 80},
                                        {"SJHM", QStringLiteral("手机号码"), 122, Qt::AlignCenter},
                                        {"XXNR", QStringLiteral("短信内容"), 442},
                                        {"FSSJ", QStringLiteral("发送时间"), 127, left, dateTime},
                                        {"FSJG", QStringLiteral("状态描述"), 177},
                                        {"GUID", QString()}});
  // By-content grid: one row per message with its sending count FSSL and last change ZHXGRQ; the
  // numbers appear in the memo below.
  DBGrid_KH = AddGrid("DBGrid_KH", {{"FSMC", QStringLiteral("发送标志"), 80},
                                    {"DXMC", QStringLiteral("短信类型"), 80, Qt::AlignCenter},
                                    {"FSSL", QStringLiteral("发送数量"), -1, Qt::AlignCenter},
                                    {"XXNR", QStringLiteral("短信内容"), 442},
                                    {"ZHXGRQ", QStringLiteral("发送时间"), 153, left, dateTime},
                                    {"FSJG", QStringLiteral("状态描述"), 155},
                                    {"GUID", QString()}});
  RzDBMemo1 = AddFieldMemo(DBGrid_KH, "RzDBMemo1", "SJHM");
  // Hidden at creation; ShowMode shows it only in content mode.
  RzDBMemo1->hide();
  SetOpenFailurePrefix(QStringLiteral("打开历史短信表失败："));

  connect(query, &QPushButton::clicked, this, &SentHistoryPage::RunSearch);
  connect(remove, &QPushButton::clicked, this, &SentHistoryPage::DeleteRecord);
  connect(save, &QPushButton::clicked, this, &SentHistoryPage::ExportRecords);
  connect(clear, &QPushButton::clicked, this, &SentHistoryPage::ClearHistory);
  // idToggled fires for the button turning off and the one turning on; only the newly checked id
  // that differs from mode_ switches, so one click runs one query.
  connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked && id != mode_) ShowMode(static_cast<Mode>(id));
  });
}

void SentHistoryPage::FormShow() {
  const TimePoint now = Now();
  // A week back through tomorrow: on the 10th the pickers show the 3rd and the 11th.
  DateTimePicker1->setDate(DayOf(now - std::chrono::days(7)));
  DateTimePicker2->setDate(DayOf(now + std::chrono::days(1)));
  RunSearch();
}

DayRange SentHistoryPage::Range() const {
  return HistoryDays(PickedDay(DateTimePicker1), PickedDay(DateTimePicker2));
}

ListQuery SentHistoryPage::Query(Mode mode) const {
  const std::string content = TypedText(RzEdit1);
  // The number field applies only in number mode; content mode ignores RzEdit2.
  if (mode == kByContent) return SentByContentList(Range(), content);
  return SentByNumberList(Range(), TypedText(RzEdit2), content);
}

// A search re-runs whichever mode is current, with the filters as they stand now.
void SentHistoryPage::RunSearch() { ShowMode(mode_); }

// The list of the mode being picked, shown in that mode's grid.
void SentHistoryPage::ShowMode(Mode mode) {
  mode_ = mode;
  // The memo follows the content grid's visibility, since it shows that grid's SJHM.
  ShowGrid(mode == kByContent ? DBGrid_KH : RzDBGrid_MX);
  RzDBMemo1->setVisible(mode == kByContent);
  RunQuery(Query(mode));
}

void SentHistoryPage::DeleteRecord() {
  // The mode is captured by value when deletion starts, so remove works on the table of the mode
  // shown then: DeleteMessage in content mode, DeleteStatusRow in number mode.
  const bool byContent = mode_ == kByContent;
  Database& db = db_;
  DeleteCurrentRow({.question = QStringLiteral("您是否真的要删除当前记录？"),
                    .title = kTitleHint,
                    .icon = BoxIcon::Warning,
                    .remove = [&db, byContent](const std::string& guid) {
                      if (byContent)
                        DeleteMessage(db, guid);
                      else
                        DeleteStatusRow(db, guid);
                    }});
}

void SentHistoryPage::ExportRecords() {
  ExportFormat format;
  const CellFormat dateTime{CellFormat::Kind::DateTime, {}};
  // The columns follow the shown mode: content mode writes the count and ZHXGRQ as date-time,
  // number mode writes the number, FSSJ as date-time and the status.
  if (mode_ == kByContent)
    format.columns = {{"FSMC", {}}, {"DXMC", {}}, {"FSSL", {}}, {"XXNR", {}}, {"ZHXGRQ", dateTime}};
  else
    format.columns = {{"FSMC", {}}, {"DXMC", {}},       {"SJHM", {}},
                      {"XXNR", {}}, {"FSSJ", dateTime}, {"FSJG", {}}};
  ExportRows({.dialog = ExportDialog(), .format = std::move(format), .failurePrefix = kExportFailed});
}

void SentHistoryPage::ClearHistory() {
  if (!AskOkCancel(this, QStringLiteral("您是否真的要删除历史记录，以前的历史数据将被清空？"), kTitleHint,
                   BoxIcon::Warning))
    return;
  try {
    // Only the date range is passed, whatever mode is shown or the text fields hold.
    ClearSentHistory(db_, Range());
  } catch (const std::exception&) {
    return; // nothing was deleted (one transaction); the list stays as it was
  }
  // Re-runs the current mode's query, the same as RunSearch but without re-showing the grid.
  RunQuery(Query(mode_));
}

} // namespace smevo::ui
