#include "ui/compose/compose_page.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "app/error.h"
#include "app/globals.h"
#include "sending/message_text.h"
#include "sending/send_messages.h"
#include "store/category_tree.h"
#include "store/database.h"
#include "ui/common/category_tree_model.h"
#include "ui/common/dialogs.h"
#include "ui/common/first_show.h"
#include "ui/common/send_progress_window.h"
#include "ui/common/ui_text.h"
#include "ui/common/wait_window.h"
#include "ui/common/widgets.h"
#include "ui/compose/number_box_lines.h"

namespace smevo::ui {

namespace {

// How long the customer tree waits for its first paint before it takes its
// customers in anyway.
constexpr int kCustomersAtTheLatestMs = 250;

// Background of a picker whose check box is cleared (RGB 242, 242, 238).
// Scoped to the editor itself: a bare "background-color" would reach the
// calendar pop-up too and paint its month/year bar white under white text.
const QString kPickerOnStyle = QStringLiteral("QDateTimeEdit { background-color: white; }");
const QString kPickerOffStyle = QStringLiteral("QDateTimeEdit { background-color: rgb(242, 242, 238); }");

QLabel* RedBoldLabel(const QString& text, QWidget* parent, const char* objectName) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: #d00000; font-weight: bold;"));
  return label;
}

QStringList ToQStringList(const std::vector<std::string>& items) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(items.size()));
  for (const std::string& s : items)
    out.append(Q(s));
  return out;
}

// Preview entries carry CR LF inside; a list row shows a plain line break.
QString ForDisplay(const std::string& piece) {
  return Q(piece).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// ---------------------------------------------------------------- creation

ComposePage::ComposePage(Database& db, PageLinks links, QWidget* parent)
    : QWidget(parent), db_(db), links_(std::move(links)) {
  setObjectName("Form_FSDX");
  setWindowTitle(QStringLiteral("发送短信"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(BuildHeader());
  auto* body = new QVBoxLayout;
  body->setContentsMargins(6, 4, 6, 6);
  body->setSpacing(6);
  body->addWidget(BuildTopPages(), 5);
  body->addWidget(BuildRecipientPages(), 6);
  root->addLayout(body, 1);
  BuildTreeMenu();
  OnFirstShow(this, [this] { FormShow(); });

  // FormCreate: the reminders are written once, with the values of the login.
  const int unit = AccountLimits.Get().UnitSMSlength;
  const std::string signature = Signature.Get();
  Memo_DXNR->setToolTip(Q(MessageBoxHint(unit, signature)));
  Label_BT->setText(Q(SignatureReminder(unit, signature)));
  Label_BT->setToolTip(Label_BT->text());
  // Until the box is first ticked the pickers show the moment the page was made.
  const QDateTime now = QDateTime::currentDateTime();
  DateTimePicker_DSRQ->setDate(now.date());
  DateTimePicker_DSSJ->setTime(now.time());

  connect(Memo_DXNR, &QPlainTextEdit::textChanged, this, &ComposePage::MessageTextChanged);
  connect(CheckBox_GRQM, &QCheckBox::clicked, this, &ComposePage::SignatureTicked);
  connect(PageControl_Top, &QTabWidget::currentChanged, this, &ComposePage::UpdatePreview);
  connect(CheckBox_DS, &QCheckBox::clicked, this, &ComposePage::TimedTicked);
  connect(RzToolButton1, &QPushButton::clicked, this, &ComposePage::NewMessage);
  connect(RzToolButton2, &QPushButton::clicked, this, &ComposePage::SendNow);
  connect(RzBmpButton1, &QToolButton::clicked, this, &ComposePage::ClosePage);
  connect(CheckTree_KH, &QTreeView::doubleClicked, this, &ComposePage::AddNodeNumber);
  connect(CheckTree_KH, &QWidget::customContextMenuRequested, this, &ComposePage::ShowTreeMenu);

  // The history picker: content into the message box, numbers into the number box.
  connect(Button_ImportHistoryText, &QPushButton::clicked, this, [this] { ImportHistory(false); });
  connect(Button_ImportHistoryNumbers, &QPushButton::clicked, this, [this] { ImportHistory(true); });
  // "导入短语": the phrase picker.
  connect(Button_ImportPhrase, &QPushButton::clicked, this, &ComposePage::ImportPhrase);
}

ComposePage::~ComposePage() = default;

QWidget* ComposePage::BuildHeader() {
  PageHeader header = MakePageHeader(this, QStringLiteral("短信中心——发送短信"), "RzBmpButton1");
  headerTitle_ = header.title;
  RzBmpButton1 = header.close;
  RzToolButton1 = MakeButton(header.band, "RzToolButton1", QStringLiteral("新增短信"), "add");
  RzToolButton2 = MakeButton(header.band, "RzToolButton2", QStringLiteral("立即发送短信"), "send");
  for (QPushButton* b : {RzToolButton1, RzToolButton2}) {
    b->setIconSize(QSize(20, 20));
    b->setMinimumHeight(30);
  }
  Label_BT = RedBoldLabel(QString(), header.band, "Label_BT");
  // A long signature must not widen the page: the label gives way.
  Label_BT->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  header.toolRow->addWidget(RzToolButton1);
  header.toolRow->addWidget(RzToolButton2);
  header.toolRow->addSpacing(10);
  header.toolRow->addWidget(Label_BT, 1);
  return header.band;
}

QWidget* ComposePage::BuildTopPages() {
  PageControl_Top = new QTabWidget(this);
  PageControl_Top->setObjectName("PageControl_Top");

  // "短信内容": the message box, its counter, signature box and imports.
  TabSheet1 = new QWidget(PageControl_Top);
  TabSheet1->setObjectName("TabSheet1");
  Memo_DXNR = new QPlainTextEdit(TabSheet1);
  Memo_DXNR->setObjectName("Memo_DXNR");
  Memo_DXNR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_DXNR->setTabChangesFocus(true);
  Label_DXNR = RedBoldLabel(QString::fromUtf8(kCounterInitialCaption), TabSheet1, "Label_DXNR");
  CheckBox_GRQM = new QCheckBox(QStringLiteral("添加签名"), TabSheet1);
  CheckBox_GRQM->setObjectName("CheckBox_GRQM");
  Button_ImportPhrase = MakeButton(TabSheet1, "Button_ImportPhrase", QStringLiteral("导入短语"), "phrase");
  Button_ImportHistoryText =
      MakeButton(TabSheet1, "Button_ImportHistoryText", QStringLiteral("导入历史短信"), "history");
  auto* contentRow = new QHBoxLayout;
  contentRow->addWidget(Label_DXNR, 1);
  contentRow->addWidget(CheckBox_GRQM);
  contentRow->addSpacing(8);
  contentRow->addWidget(Button_ImportPhrase);
  contentRow->addWidget(Button_ImportHistoryText);
  auto* content = new QVBoxLayout(TabSheet1);
  content->setContentsMargins(6, 6, 6, 6);
  content->addWidget(Memo_DXNR, 1);
  content->addLayout(contentRow);
  PageControl_Top->addTab(TabSheet1, QStringLiteral("短信内容"));

  // "短信内容预览": how the text is cut into messages.
  TabSheet2 = new QWidget(PageControl_Top);
  TabSheet2->setObjectName("TabSheet2");
  ListBox_DXNR = new QListWidget(TabSheet2);
  ListBox_DXNR->setObjectName("ListBox_DXNR");
  ListBox_DXNR->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ListBox_DXNR->setAlternatingRowColors(true);
  auto* preview = new QVBoxLayout(TabSheet2);
  preview->setContentsMargins(6, 6, 6, 6);
  preview->addWidget(ListBox_DXNR);
  PageControl_Top->addTab(TabSheet2, QStringLiteral("短信内容预览"));

  // "设置定时": the moment of a timed send.
  TabSheet3 = new QWidget(PageControl_Top);
  TabSheet3->setObjectName("TabSheet3");
  CheckBox_DS = new QCheckBox(QStringLiteral("设定定时时间发送"), TabSheet3);
  CheckBox_DS->setObjectName("CheckBox_DS");
  DateTimePicker_DSRQ = new QDateEdit(TabSheet3);
  DateTimePicker_DSRQ->setObjectName("DateTimePicker_DSRQ");
  DateTimePicker_DSRQ->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
  DateTimePicker_DSRQ->setCalendarPopup(true);
  DateTimePicker_DSSJ = new QTimeEdit(TabSheet3);
  DateTimePicker_DSSJ->setObjectName("DateTimePicker_DSSJ");
  DateTimePicker_DSSJ->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  auto* timeLabel = new QLabel(QStringLiteral("发送时间："), TabSheet3);
  timeLabel->setObjectName("Label_FSSJ");
  auto* pickers = new QHBoxLayout;
  pickers->addWidget(timeLabel);
  pickers->addWidget(DateTimePicker_DSRQ);
  pickers->addWidget(DateTimePicker_DSSJ);
  pickers->addStretch(1);
  auto* timing = new QVBoxLayout(TabSheet3);
  timing->setContentsMargins(16, 16, 16, 16);
  timing->setSpacing(12);
  timing->addWidget(CheckBox_DS);
  timing->addLayout(pickers);
  timing->addStretch(1);
  PageControl_Top->addTab(TabSheet3, QStringLiteral("设置定时"));
  return PageControl_Top;
}

QWidget* ComposePage::BuildRecipientPages() {
  PageControl_SJHM = new QTabWidget(this);
  PageControl_SJHM->setObjectName("PageControl_SJHM");
  TabSheet4 = new QWidget(PageControl_SJHM);
  TabSheet4->setObjectName("TabSheet4");

  // A model of its own rather than a QTreeWidget: the tree may hold every
  // customer of the store (100 000 and more), under each of their groups.
  CheckTree_KH = new QTreeView(TabSheet4);
  CheckTree_KH->setObjectName("CheckTree_KH");
  treeModel_ = new CategoryTreeModel(CheckTree_KH);
  CheckTree_KH->setModel(treeModel_);
  // All rows are one line high: the view need not measure rows it does not
  // show.
  CheckTree_KH->setUniformRowHeights(true);
  connect(treeModel_, &CategoryTreeModel::ChecksChanged, CheckTree_KH->viewport(),
          qOverload<>(&QWidget::update));
  CheckTree_KH->setHeaderHidden(true);
  CheckTree_KH->setToolTip(QStringLiteral("单击鼠标右键导入手机号码"));
  CheckTree_KH->setSelectionBehavior(QAbstractItemView::SelectRows);
  CheckTree_KH->setAllColumnsShowFocus(true);
  CheckTree_KH->setContextMenuPolicy(Qt::CustomContextMenu);
  CheckTree_KH->setExpandsOnDoubleClick(false);
  CheckTree_KH->setIconSize(QSize(16, 16));

  Memo_SJHM = new QPlainTextEdit(TabSheet4);
  Memo_SJHM->setObjectName("Memo_SJHM");
  Memo_SJHM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_SJHM->setTabChangesFocus(true);
  // The imports make one long line of numbers joined by ";", which has no
  // break opportunity: wrapping it at word boundaries makes every change lay
  // out the whole line again and again. Breaking anywhere keeps a change
  // linear in the length of the line, and the page keeps its lines short
  // (number_box_lines.h), so that a change lays out one short paragraph.
  Memo_SJHM->setWordWrapMode(QTextOption::WrapAnywhere);
  QFont numberFont = Memo_SJHM->font();
  numberFont.setStyleStrategy(QFont::PreferNoShaping);
  Memo_SJHM->setFont(numberFont);
  // Any change not made by AddNumbers (typing, a replaced text) means the
  // index of the box must be read again before the next add.
  connect(Memo_SJHM->document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
    if (!appending_) numberIndexStale_ = true;
  });

  Button_ImportCustomers =
      MakeButton(TabSheet4, "Button_ImportCustomers", QStringLiteral("导入登记客户"), "customers");
  Button_ImportHistoryNumbers =
      MakeButton(TabSheet4, "Button_ImportHistoryNumbers", QStringLiteral("导入历史手机号码"), "history");
  Button_ImportFile = MakeButton(TabSheet4, "Button_ImportFile", QStringLiteral("导入外部文件"), "import");
  // "导入登记客户": the customer picker; "导入外部文件": the file import.
  connect(Button_ImportCustomers, &QPushButton::clicked, this, &ComposePage::ImportRegisteredCustomers);
  connect(Button_ImportFile, &QPushButton::clicked, this, &ComposePage::ImportFromFile);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_ImportCustomers);
  buttons->addWidget(Button_ImportHistoryNumbers);
  buttons->addWidget(Button_ImportFile);
  buttons->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(Memo_SJHM, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(TabSheet4);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(CheckTree_KH, 2);
  layout->addLayout(right, 3);
  PageControl_SJHM->addTab(TabSheet4, QStringLiteral("手机号码"));

  Label_SJHMTS = RedBoldLabel(QStringLiteral("多个手机号码之间请使用半角（；）分号或者回车换行隔开"),
                              PageControl_SJHM, "Label_SJHMTS");
  Label_SJHMTS->setContentsMargins(0, 0, 8, 0);
  PageControl_SJHM->setCornerWidget(Label_SJHMTS, Qt::TopRightCorner);
  return PageControl_SJHM;
}

void ComposePage::BuildTreeMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto add = [this](const char* name, const QString& text, void (ComposePage::*handler)()) {
    QAction* action = PopupMenu1->addAction(text);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
  };
  add("MenuItem8", QStringLiteral("全部展开"), &ComposePage::ExpandTree);
  add("MenuItem9", QStringLiteral("全部合并"), &ComposePage::CollapseTree);
  PopupMenu1->addSeparator();
  add("N11", QStringLiteral("全部选择"), &ComposePage::TickAll);
  add("N12", QStringLiteral("全部取消"), &ComposePage::UntickAll);
  add("N13", QStringLiteral("反选"), &ComposePage::InvertTicks);
  PopupMenu1->addSeparator();
  add("N15", QStringLiteral("导入所选手机号码"), &ComposePage::ImportTickedNumbers);
  add("N16", QStringLiteral("导入全部手机号码"), &ComposePage::ImportAllNumbers);
}

// ---------------------------------------------------------------- first show

void ComposePage::FormShow() {
  FillTree();
  PageControl_Top->setCurrentWidget(TabSheet1);
  TimedTicked();
}

// The tree is filled in two steps so that the page paints at once however
// many customers the store holds: the groups now, the customers right after
// the first paint (the event loop runs the second step next). The tree is
// expanded after each.
void ComposePage::FillTree() {
  const bool filled = FillTreeOrShowFailure(treeModel_, &db_, CategoryTreeKind::Compose, false, this);
  CheckTree_KH->expandAll();
  if (!filled) return;
  // The second step runs once the tree has painted (see eventFilter), or
  // after a moment where nothing paints it (a minimised window).
  customersPending_ = true;
  CheckTree_KH->viewport()->installEventFilter(this);
  QTimer::singleShot(kCustomersAtTheLatestMs, this, &ComposePage::LoadTreeCustomers);
}

bool ComposePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CheckTree_KH->viewport() && event->type() == QEvent::Paint) {
    // Posted, so that this paint reaches the screen first.
    watched->removeEventFilter(this);
    QTimer::singleShot(0, this, &ComposePage::LoadTreeCustomers);
  }
  return QWidget::eventFilter(watched, event);
}

void ComposePage::LoadTreeCustomers() {
  if (!customersPending_) return;
  customersPending_ = false;
  CheckTree_KH->viewport()->removeEventFilter(this);
  FillTreeOrShowFailure(treeModel_, &db_, CategoryTreeKind::Compose, true, this);
  CheckTree_KH->expandAll();
}

// ---------------------------------------------------------------- content

void ComposePage::MessageTextChanged() {
  const std::string text = U8(Memo_DXNR->toPlainText());
  Label_DXNR->setText(Q(CountMessage(text, AccountLimits.Get().UnitSMSlength).label));
  // The preview follows the text while it is on screen (another page may
  // write the text meanwhile).
  if (PageControl_Top->currentWidget() == TabSheet2) UpdatePreview();
}

void ComposePage::SignatureTicked() {
  const std::string signature = Signature.Get();
  if (signature.empty()) return;
  const QString current = Memo_DXNR->toPlainText();
  const QString changed = Q(ApplySignatureTick(U8(current), signature, CheckBox_GRQM->isChecked()));
  if (changed == current) return;
  Memo_DXNR->setPlainText(changed);
  Memo_DXNR->moveCursor(QTextCursor::End);
}

void ComposePage::UpdatePreview() {
  ListBox_DXNR->clear();
  if (PageControl_Top->currentWidget() != TabSheet2) return;
  for (const std::string& piece :
       PreviewPieces(U8(Memo_DXNR->toPlainText()), AccountLimits.Get().UnitSMSlength))
    ListBox_DXNR->addItem(ForDisplay(piece));
}

void ComposePage::TimedTicked() {
  const bool on = CheckBox_DS->isChecked();
  for (QAbstractSpinBox* picker : {static_cast<QAbstractSpinBox*>(DateTimePicker_DSRQ),
                                   static_cast<QAbstractSpinBox*>(DateTimePicker_DSSJ)}) {
    picker->setEnabled(on);
    picker->setStyleSheet(on ? kPickerOnStyle : kPickerOffStyle);
  }
  if (on) {
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker_DSRQ->setDate(now.date());
    DateTimePicker_DSSJ->setTime(now.time());
  }
}

TimePoint ComposePage::ScheduledMoment() const {
  const QDate d = DateTimePicker_DSRQ->date();
  const QTime t = DateTimePicker_DSSJ->time();
  return FromLocal(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

void ComposePage::NewMessage() {
  ReplyPending = false;
  if (!AskOkCancel(this, QStringLiteral("您真的要新增短信？"), kTitleHint)) return;
  PageControl_Top->setCurrentWidget(TabSheet1);
  Memo_DXNR->clear();
  Memo_SJHM->clear();
}

void ComposePage::ClosePage() { hide(); }

// ---------------------------------------------------------------- send

bool ComposePage::ShowPrompt(const SendPrompt& prompt) {
  BoxIcon icon = BoxIcon::Warning;
  switch (prompt.icon) {
  case smevo::BoxIcon::Warning: icon = BoxIcon::Warning; break;
  case smevo::BoxIcon::Error: icon = BoxIcon::Critical; break;
  case smevo::BoxIcon::Information: icon = BoxIcon::Information; break;
  }
  Buttons buttons = QMessageBox::Ok;
  switch (prompt.buttons) {
  case BoxButtons::Ok: buttons = QMessageBox::Ok; break;
  case BoxButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
  case BoxButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
  }
  const Button answer = ShowBox(this, Q(prompt.title), Q(prompt.text), icon, buttons);
  return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void ComposePage::FocusField(SendField field) {
  switch (field) {
  case SendField::Numbers: Memo_SJHM->setFocus(Qt::OtherFocusReason); break;
  case SendField::Message: Memo_DXNR->setFocus(Qt::OtherFocusReason); break;
  case SendField::None: break;
  }
}

void ComposePage::SendNow() {
  if (sending_) return;
  Recipients.clear();
  const bool timed = CheckBox_DS->isChecked();
  const SendPreparation prep =
      PrepareSend(SendRequest::FromAccount(U8(WithoutLineBreaks(Memo_SJHM->toPlainText())),
                                           U8(Memo_DXNR->toPlainText()), timed, ScheduledMoment()));
  Recipients = ToQStringList(prep.recipients);
  const SendDecision decision = WalkPrompts(prep, [this](const SendPrompt& prompt) {
    // A reply scheduled for later never marks the inbox row.
    if (prompt.dropsReply) ReplyPending = false;
    return ShowPrompt(prompt);
  });
  if (!decision.proceed) {
    FocusField(decision.focus);
    return;
  }
  MessageText = Q(prep.messageText);

  std::optional<std::string> reply;
  if (ReplyPending && !timed) reply = U8(ReplyGuid);
  const SendJob job = prep.Job(reply);

  // The send runs on the progress window's thread through a connection that
  // thread opens to the same store; this thread's connection stays here.
  const std::string storePath = db_.Path();
  SendResult result;
  std::exception_ptr escaped;
  sending_ = true;
  {
    SendProgressWindow progress(
        [&](const ProgressCallback& report) {
          try {
            Database own(storePath);
            SendHooks hooks;
            hooks.progress = report;
            result = SendMessages(own, job, hooks);
          } catch (...) {
            escaped = std::current_exception();
          }
        },
        this);
    progress.exec();
  } // the worker has been joined here
  sending_ = false;

  if (escaped) {
    // Nothing is known about what went out: keep the numbers for a look.
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      ShowNetworkError(this, e);
    } catch (...) {
      ShowNetworkError(this, Error("Exception", "未知错误"));
    }
    return;
  }
  if (const std::optional<SendPrompt> unwritable = UnwritableStorePrompt(result)) {
    ShowPrompt(*unwritable); // nothing went out: the numbers stay for another try
    return;
  }
  MessageGuid = Q(result.messageGuid);
  if (result.replyConsumed) ReplyPending = false;
  // Refused requests are recorded per number; the operator hears of them
  // rather than being told (timed) or left to assume (immediate) that all
  // went out.
  const std::optional<SendPrompt> refused = RefusedRequestsPrompt(result, timed);
  if (refused) ShowPrompt(*refused);
  if (const std::optional<SendPrompt> lost = LostRecordsPrompt(result)) ShowPrompt(*lost);
  if (std::optional<SendPrompt> failure = RecordErrorPrompt(result, timed))
    ShowPrompt(*failure);
  else if (timed && !refused)
    ShowPrompt(TimedSubmittedPrompt());
  Memo_SJHM->clear();
}

// ---------------------------------------------------------------- hand-over

void ComposePage::ImportRegisteredCustomers() {
  if (!links_.pickCustomerNumbers) return;
  const std::optional<QStringList> numbers = links_.pickCustomerNumbers(this);
  if (!numbers) return;
  WaitNotice wait;
  AddNumbers(*numbers);
}

void ComposePage::ImportPhrase() {
  if (!links_.pickPhrase) return;
  const std::optional<QString> phrase = links_.pickPhrase(this);
  if (!phrase) return;
  WaitNotice wait;
  SetMessageText(*phrase);
}

void ComposePage::ImportHistory(bool numbers) {
  if (!links_.pickHistory) return;
  const std::optional<QString> picked = links_.pickHistory(this, numbers);
  if (!picked) return;
  if (numbers)
    SetNumbers(*picked);
  else
    SetMessageText(*picked);
}

void ComposePage::SetMessageText(const QString& text) { Memo_DXNR->setPlainText(text); }

void ComposePage::SetNumbers(const QString& numbers) {
  qsizetype lineLength = 0;
  Memo_SJHM->setPlainText(WithLineBreaks(numbers, lineLength));
}

void ComposePage::BeginReply(const QString& guid, const QString& number, const QString& content) {
  Memo_SJHM->setPlainText(number);
  Memo_DXNR->setPlainText(QStringLiteral("[回复:") + number + QStringLiteral("]") + content);
  ReplyPending = true;
  ReplyGuid = guid;
}

// ---------------------------------------------------------------- recipients

bool ComposePage::AddNumber(const QString& number) { return AddNumbers(QStringList{number}) > 0; }

int ComposePage::AddNumbers(const QStringList& numbers) {
  std::vector<std::string> list;
  list.reserve(static_cast<std::size_t>(numbers.size()));
  for (const QString& number : numbers)
    list.push_back(U8(number));
  return AppendNumbers(list);
}

int ComposePage::AppendNumbers(const std::vector<std::string>& numbers) {
  // The index follows the box through the appends made here; anything else
  // that changed the box makes it read the text once (cheap when the text
  // only grew at its end).
  if (numberIndexStale_) {
    numberIndex_.SetText(U8(WithoutLineBreaks(Memo_SJHM->toPlainText())));
    numberIndexStale_ = false;
  }
  const std::size_t before = numberIndex_.Text().size();
  int added = 0;
  for (const std::string& number : numbers)
    if (numberIndex_.Add(number)) ++added;
  if (added == 0) return 0;
  // Only the new tail goes into the box, at its end, as one edit (one undo
  // step, one layout of the lines it touches) rather than replacing the
  // whole text; long lines are broken after a ';' as it goes in.
  const std::string& text = numberIndex_.Text();
  const QString tail = QString::fromUtf8(text.data() + before, static_cast<qsizetype>(text.size() - before));
  appending_ = true;
  QTextCursor cursor(Memo_SJHM->document());
  cursor.movePosition(QTextCursor::End);
  qsizetype lineLength = cursor.positionInBlock();
  cursor.beginEditBlock();
  cursor.insertText(WithLineBreaks(tail, lineLength));
  cursor.endEditBlock();
  appending_ = false;
  Memo_SJHM->moveCursor(QTextCursor::End);
  return added;
}

void ComposePage::AddNodeNumber(const QModelIndex& index) {
  if (!index.isValid()) return;
  const std::string number = NumberFromNodeText(U8(index.data(Qt::DisplayRole).toString()));
  if (!number.empty()) AddNumber(Q(number));
}

void ComposePage::ShowTreeMenu(const QPoint& pos) {
  PopupMenu1->popup(CheckTree_KH->viewport()->mapToGlobal(pos));
}

void ComposePage::ExpandTree() {
  LoadTreeCustomers();
  CheckTree_KH->expandAll();
}
void ComposePage::CollapseTree() {
  LoadTreeCustomers();
  CheckTree_KH->collapseAll();
}

void ComposePage::SetAllTicks(bool ticked) {
  LoadTreeCustomers();
  treeModel_->SetAllChecks(ticked ? Qt::Checked : Qt::Unchecked);
}

void ComposePage::TickAll() { SetAllTicks(true); }
void ComposePage::UntickAll() { SetAllTicks(false); }

void ComposePage::InvertTicks() {
  LoadTreeCustomers();
  treeModel_->InvertLeafChecks();
}

void ComposePage::ImportLeafNumbers(bool tickedOnly) {
  LoadTreeCustomers();
  std::vector<std::string> numbers;
  numbers.reserve(static_cast<std::size_t>(treeModel_->NodeCount()));
  treeModel_->ForEachNode([&](const CategoryTreeModel::NodeView& node) {
    if (node.hasChildren) return;
    if (tickedOnly && node.state != Qt::Checked) return;
    numbers.emplace_back(node.leadingPart);
  });
  AppendNumbers(numbers);
}

void ComposePage::ImportTickedNumbers() { ImportLeafNumbers(true); }
void ComposePage::ImportAllNumbers() { ImportLeafNumbers(false); }

// Numbers from a text file or workbook, each carrier's list in turn; the
// counts are of the numbers that were not in the box yet.
void ComposePage::ImportFromFile() {
  if (!links_.pickFileNumbers) return;
  const std::optional<CarrierNumbers> picked = links_.pickFileNumbers(this);
  if (!picked) return;
  const CarrierNumbers& numbers = *picked;
  int mobile = 0, unicom = 0, telecom = 0;
  {
    WaitNotice wait;
    mobile = AppendNumbers(numbers.mobile);
    unicom = AppendNumbers(numbers.unicom);
    telecom = AppendNumbers(numbers.telecom);
  }
  QString text = mobile + unicom + telecom > 0
                     ? QStringLiteral("新导入%1个移动号码，%2个联通号码，%3个电信号码。")
                           .arg(mobile)
                           .arg(unicom)
                           .arg(telecom)
                     : QStringLiteral("此次未导入新的手机号");
  // Values of the file that are no carrier's number: how many, and the first few.
  if (const std::string dropped = DroppedNumbersText(numbers.dropped); !dropped.empty())
    text += QStringLiteral("\n\n") + Q(dropped);
  ShowBox(this, kTitleInfo, text, BoxIcon::Warning);
}

} // namespace smevo::ui
