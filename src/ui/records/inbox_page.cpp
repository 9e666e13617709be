/*
 * Builds the inbox page on ListPage: a tool row of six commands, a filter row of a date range, a
 * content field and a number field, and one grid over the InboxList query. FormShow sets the range
 * to a week back through tomorrow and searches. Range and Query read the widgets on each call, so
 * search, clearing and the post-fetch refresh all use what the filters show at that moment. Reply
 * hands the current row to the compose page through links_, receiving runs off the UI thread on
 * its own Database, and delete and export go through ListPage helpers.
 */
#include "ui/records/inbox_page.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <chrono>

#include "services/mailbox.h"
#include "store/inbox.h"
#include "ui/common/date_filter.h"
#include "ui/common/dialogs.h"
#include "ui/common/off_thread.h"
#include "ui/records/records_common.h"

namespace smevo::ui {

InboxPage::InboxPage(Database& db, PageLinks links, QWidget* parent)
    : ListPage(db, QStringLiteral("短信中心——查看接收短信"), parent), db_(db), links_(std::move(links)) {
  setObjectName("InboxPage");
  setWindowTitle(QStringLiteral("查看接收短信"));
  auto* query = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  auto* remove = MakeButton(this, "Button_DeleteRecord", QStringLiteral("删除当前记录(&D)"), "delete");
  auto* answer = MakeButton(this, "Button_Reply", QStringLiteral("回复(&P)"), "send");
  auto* fetch = MakeButton(this, "Button_Receive", QStringLiteral("接收短信(&R)"), "refresh");
  auto* save = MakeButton(this, "Button_Export", QStringLiteral("导出(&P)"), "export");
  auto* clear = MakeButton(this, "Button_ClearHistory", QStringLiteral("清除历史(&D)"), "delete");
  for (QPushButton* b : {query, remove, answer, fetch, save, clear})
    ToolRow()->addWidget(b);
  ToolRow()->addStretch(1);

  DateTimePicker1 = MakeDatePicker(this, "DateTimePicker1");
  DateTimePicker2 = MakeDatePicker(this, "DateTimePicker2");
  RzEdit1 = new QLineEdit(this);
  RzEdit1->setObjectName("RzEdit1");
  RzEdit2 = new QLineEdit(this);
  RzEdit2->setObjectName("RzEdit2");
  AddLabeled(FilterRow(), QStringLiteral("开始时间"), DateTimePicker1);
  AddLabeled(FilterRow(), QStringLiteral("结束时间"), DateTimePicker2);
  AddLabeled(FilterRow(), QStringLiteral("短信内容"), RzEdit1);
  AddLabeled(FilterRow(), QStringLiteral("手机号码"), RzEdit2);
  FilterRow()->addStretch(1);

  const CellFormat dateTime{CellFormat::Kind::DateTime, {}};
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  DBGrid_KH = AddGrid("DBGrid_KH", {{"JSMC", QStringLiteral("回复标志"), 53},
                                    {"SJHM", QStringLiteral("手机号码"), 80},
                                    {"XXNR", QStringLiteral("短信内容"), 209},
                                    {"JSSJ", QStringLiteral("接收时间"), 117, left, dateTime},
                                    {"HFSJ", QStringLiteral("回复时间"), 120, left, dateTime},
                                    {"YHSJ", QStringLiteral("用户时间"), 116},
                                    {"GUID", QString()},
                                    {"SPCODE", QStringLiteral("服务号码"), 134}});
  // Column 6 is GUID, kept in the model for Reply and deletion but hidden; the index follows the
  // column list above, so a column inserted before it moves it.
  DBGrid_KH->setColumnHidden(6, true);
  SetOpenFailurePrefix(QStringLiteral("打开历史短信表失败："));

  connect(query, &QPushButton::clicked, this, &InboxPage::RunSearch);
  connect(remove, &QPushButton::clicked, this, &InboxPage::DeleteRecord);
  connect(answer, &QPushButton::clicked, this, &InboxPage::Reply);
  connect(fetch, &QPushButton::clicked, this, &InboxPage::ReceiveMessages);
  connect(save, &QPushButton::clicked, this, &InboxPage::ExportRecords);
  connect(clear, &QPushButton::clicked, this, &InboxPage::ClearRange);
}

void InboxPage::FormShow() {
  const TimePoint now = Now();
  // A week back through tomorrow: on the 10th the pickers show the 3rd and the 11th.
  DateTimePicker1->setDate(DayOf(now - std::chrono::days(7)));
  DateTimePicker2->setDate(DayOf(now + std::chrono::days(1)));
  RunSearch();
}

DayRange InboxPage::Range() const {
  return HistoryDays(PickedDay(DateTimePicker1), PickedDay(DateTimePicker2));
}

ListQuery InboxPage::Query() const { return InboxList(Range(), TypedText(RzEdit1), TypedText(RzEdit2)); }

void InboxPage::RunSearch() { RunQuery(Query()); }

// The current row's sender, content and identifier (empty texts on an empty
// list) go to the compose page.
void InboxPage::Reply() {
  const int row = CurrentRow();
  // Reads one stored field of row as text; the method comment covers the empty-list case.
  auto field = [&](const char* name) { return QString::fromStdString(Model()->Stored(row, name)); };
  // With no beginReply link given, the button does nothing.
  if (links_.beginReply) links_.beginReply(field("GUID"), field("SJHM"), field("XXNR"));
}

// Fetches and stores on a helper thread with a connection of its own; the
// list is read again when the gateway answered. A failure is dropped: what
// was stored stays, and the next fetch or the receiver tries again.
void InboxPage::ReceiveMessages() {
  // Only the path crosses to the helper thread; the lambda opens a second Database from it instead
  // of touching db_.
  const std::string path = db_.Path();
  try {
    const FetchResult result = RunOffUiThread([&] {
      Database db(path);
      return FetchAndStoreReplies(db);
    });
    // Any status other than "0" returns without refreshing the list.
    if (result.reply.StatusCode != "0") return;
  } catch (const std::exception&) {
    return;
  }
  // The list is read again only after a fetch the gateway answered with "0".
  RunSearch();
}

void InboxPage::ExportRecords() {
  // The export columns differ from the grid: number on one line, content, service number, receive
  // time as date-time and user time; reply flag and reply time are not written.
  ExportFormat format;
  format.columns = {{"SJHM", {CellFormat::Kind::OneLine, {}}},
                    {"XXNR", {}},
                    {"SPCODE", {}},
                    {"JSSJ", {CellFormat::Kind::DateTime, {}}},
                    {"YHSJ", {}}};
  ExportRows({.dialog = ExportDialog(), .format = std::move(format), .failurePrefix = kExportFailed});
}

void InboxPage::DeleteRecord() {
  Database& db = db_;
  // The connection is captured by reference rather than this; remove receives the current row's
  // GUID as a string.
  DeleteCurrentRow({.question = QStringLiteral("您是否真的要删除当前记录？"),
                    .title = kTitleHint,
                    .icon = BoxIcon::Warning,
                    .remove = [&db](const std::string& guid) { DeleteInboxMessage(db, guid); }});
}

void InboxPage::ClearRange() {
  if (!AskOkCancel(this, QStringLiteral("您是否真的要删除历史记录，以前的历史数据将被清空？"), kTitleHint,
                   BoxIcon::Warning))
    return;
  try {
    // Only the date range is passed, so every inbox row in it is cleared whatever the content and
    // number fields hold.
    ClearInbox(db_, Range());
  } catch (const std::exception&) {
    // A failure returns with no message and without re-running the list.
    return;
  }
  RunSearch();
}

} // namespace smevo::ui
