/*
 * Lists the timed messages that are still waiting and lets the operator cancel one. Two check
 * boxes gate two day ranges, by creation day and by scheduled day, and Query builds the list from
 * whichever are ticked. FormShow resets the filters to "created in the last seven days" and runs
 * the search at once. CancelTimed asks the gateway on a helper thread that opens its own
 * connection from db_'s path. It re-reads the list only when the gateway answers with status "0".
 */
#include "ui/records/timed_messages_page.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <chrono>
#include <optional>

#include "services/mailbox.h"
#include "store/messages.h"
#include "ui/common/date_filter.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/records/records_common.h"

namespace smevo::ui {

TimedMessagesPage::TimedMessagesPage(Database& db, const PageLinks&, QWidget* parent)
    : ListPage(db, QStringLiteral("短信中心——查看定时短信"), parent), db_(db) {
  setObjectName("TimedMessagesPage");
  setWindowTitle(QStringLiteral("查看定时短信"));
  auto* query = MakeButton(this, "Button_ChaXun", QStringLiteral("查 询"), "search");
  auto* cancelButton = MakeButton(this, "Button_CancelTimed", QStringLiteral("取消定时"), "cancel");
  ToolRow()->addWidget(query);
  ToolRow()->addWidget(cancelButton);
  ToolRow()->addStretch(1);

  CheckBox_CJSJ = new QCheckBox(QStringLiteral("创建时间"), this);
  CheckBox_CJSJ->setObjectName("CheckBox_CJSJ");
  DateTimePicker1 = MakeDatePicker(this, "DateTimePicker1");
  DateTimePicker2 = MakeDatePicker(this, "DateTimePicker2");
  CheckBox_DSSJ = new QCheckBox(QStringLiteral("定时时间"), this);
  CheckBox_DSSJ->setObjectName("CheckBox_DSSJ");
  DateTimePicker3 = MakeDatePicker(this, "DateTimePicker3");
  DateTimePicker4 = MakeDatePicker(this, "DateTimePicker4");
  FilterRow()->addWidget(CheckBox_CJSJ);
  AddLabeled(FilterRow(), QStringLiteral("开始时间"), DateTimePicker1);
  AddLabeled(FilterRow(), QStringLiteral("结束时间"), DateTimePicker2);
  FilterRow()->addSpacing(12);
  FilterRow()->addWidget(CheckBox_DSSJ);
  AddLabeled(FilterRow(), QStringLiteral("开始时间"), DateTimePicker3);
  AddLabeled(FilterRow(), QStringLiteral("结束时间"), DateTimePicker4);
  FilterRow()->addStretch(1);

  const CellFormat dateTime{CellFormat::Kind::DateTime, {}};
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  DBGrid_KH = AddGrid("DBGrid_KH", {{"FSSJ", QStringLiteral("发送时间"), 121, left, dateTime},
                                    {"ZHXGRQ", QStringLiteral("最后修改日期"), 120, left, dateTime},
                                    {"XXNR", QStringLiteral("短信内容"), 600}});
  RzDBMemo1 = AddFieldMemo(DBGrid_KH, "RzDBMemo1", "SJHM");
  SetOpenFailurePrefix(QStringLiteral("打开定时短信表失败："));

  // clicked is emitted only by the user's own click, so these handlers see every change the user
  // makes to the check box. setChecked in FormShow emits no clicked.
  connect(CheckBox_CJSJ, &QCheckBox::clicked, this, &TimedMessagesPage::CreatedFilterTicked);
  connect(CheckBox_DSSJ, &QCheckBox::clicked, this, &TimedMessagesPage::TimedFilterTicked);
  connect(query, &QPushButton::clicked, this, &TimedMessagesPage::RunSearch);
  connect(cancelButton, &QPushButton::clicked, this, &TimedMessagesPage::CancelTimed);
}

void TimedMessagesPage::FormShow() {
  CheckBox_CJSJ->setChecked(true);
  CheckBox_DSSJ->setChecked(false);
  // Called by hand because setChecked above emits no clicked, so the pickers would otherwise keep
  // their old enabled state.
  CreatedFilterTicked();
  TimedFilterTicked();
  // Example: on day D, the created range is D-7 to D and the scheduled range is D to D+7. The
  // scheduled range stays disabled until its box is ticked.
  const TimePoint now = Now();
  DateTimePicker1->setDate(DayOf(now - std::chrono::days(7)));
  DateTimePicker2->setDate(DayOf(now));
  DateTimePicker3->setDate(DayOf(now));
  DateTimePicker4->setDate(DayOf(now + std::chrono::days(7)));
  RunSearch();
}

void TimedMessagesPage::CreatedFilterTicked() {
  SetPickersEnabled({DateTimePicker1, DateTimePicker2}, CheckBox_CJSJ->isChecked());
}

void TimedMessagesPage::TimedFilterTicked() {
  SetPickersEnabled({DateTimePicker3, DateTimePicker4}, CheckBox_DSSJ->isChecked());
}

// An unticked box leaves its range as nullopt, so TimedMessageList gets no bound for it. With both
// boxes unticked, neither range is passed.
ListQuery TimedMessagesPage::Query() const {
  std::optional<DayRange> created, scheduled;
  if (CheckBox_CJSJ->isChecked()) created = WholeDays(PickedDay(DateTimePicker1), PickedDay(DateTimePicker2));
  if (CheckBox_DSSJ->isChecked())
    scheduled = WholeDays(PickedDay(DateTimePicker3), PickedDay(DateTimePicker4));
  return TimedMessageList(created, scheduled);
}

void TimedMessagesPage::RunSearch() { RunQuery(Query()); }

void TimedMessagesPage::CancelTimed() {
  const int row = CurrentRow();
  // -1 means the grid has no current row, so there is nothing to cancel and no question is asked.
  if (row < 0) return;
  if (!AskOkCancel(this, QStringLiteral("您真的要取消当前定时短信吗？"), kTitleWarning, BoxIcon::Warning))
    return;
  try {
    // Read on the UI thread before the helper starts, because the model must not be touched from
    // the helper thread.
    const std::string identifier = Model()->Stored(row, "FSJG");
    // Only the path crosses to the helper thread. The helper opens a Database of its own instead
    // of sharing db_.
    const std::string path = db_.Path();
    // The request and the delete on a helper thread with a connection of its
    // own: the window keeps painting while the gateway answers.
    const TSendSMSRsp reply = RunOffUiThread([&] {
      Database db(path);
      return CancelTimedMessage(db, identifier);
    });
    // Any other answer (a refusal, an unreachable gateway) leaves the row.
    if (reply.StatusCode == "0") Requery();
  } catch (const std::exception& e) {
    // An exception thrown on the helper (a database or gateway error) arrives here. The row stays
    // listed.
    ShowBox(this, kTitleInfo, QStringLiteral("取消当前定时短信失败：") + QString::fromUtf8(e.what()),
            BoxIcon::Critical);
  }
}

} // namespace smevo::ui
