/*
 * Builds the settings page as two columns of group boxes, fills them from the global settings
 * values and the industry dictionary when the page is first shown, and sends each group's "保存" to
 * its own save function. The Build* methods create the widgets and assign the member pointers, and
 * the constructor connects the buttons only after all of them have run. Industry changes go to the
 * store first and are mirrored in the table only once the store call returns. The start/stop
 * button reads its own caption as the bridge state and flips AutoBridge together with the worker
 * that links_.bridge() gives.
 */
#include "ui/settings/settings_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/error.h"
#include "app/globals.h"
#include "app/settings_groups.h"
#include "odbc/link_file.h"
#include "services/bridge.h"
#include "services/worker.h"
#include "store/customers.h"
#include "store/database.h"
#include "store/dictionary.h"
#include "store/schema.h"
#include "ui/common/dialogs.h"
#include "ui/common/first_show.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"
#include "ui/settings/link_editor.h"

namespace smevo::ui {

namespace {

// The upper bound of every NumberField. With CorrectToNearestValue, 12000 typed into any of them
// reads as 10000.
constexpr int kNumberMaximum = 10000;

// What the customer's programmers must provide, shown on the page as five
// lines.
constexpr const char* kBridgeContract =
    "企业短信中心是提供给客户一个数据库的开放接口:\n"
    "[1]发送短信:客户可以提供一个数据库的SQL语句，要求数据表中必须有手机号码[mobile]\n"
    "和短信内容[msgcontent]两个字段，多个手机号码之间用分号(;)隔开,就可以实现客户短信的自动发送\n"
    "[2]接收短信:客户提供一个数据库的接收表,要求数据表中必须有服务号码[spcode],\n"
    "手机号码[mobile]和短信内容[msgcontent]就可以实现客户信息的自动接收";

// Both the button caption and the bridge state: ToggleBridge compares the button's text with this
// caption to choose between starting and stopping.
const QString kStartCaption = QStringLiteral("启动");
const QString kStopCaption = QStringLiteral("停止");
const QString kRunningText = QStringLiteral("运行中... ...");

// A whole-number field from `minimum` to 10 000. Text typed out of range (or
// none) becomes the nearest allowed value when it is read, so 0 typed into
// a field whose minimum is 1 reads as 1.
QSpinBox* NumberField(QWidget* parent, const char* objectName, int minimum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(objectName);
  spin->setRange(minimum, kNumberMaximum);
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  spin->setMinimumWidth(80);
  return spin;
}

// The field's number as the operator left it, also when the field still has
// the focus (a button pressed with the keyboard).
int NumberOf(QSpinBox* spin) {
  // Commits the typed text first. Without this, value() would return the last committed number, so
  // a changed value could be saved as the old one.
  spin->interpretText();
  return spin->value();
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text, so a caption or stored text that contains markup characters is shown literally
  // rather than as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* RedLabel(const QString& text, QWidget* parent, const char* objectName, bool bold) {
  QLabel* label = PlainLabel(text, parent);
  label->setObjectName(objectName);
  label->setStyleSheet(bold ? QStringLiteral("color: #d00000; font-weight: bold;")
                            : QStringLiteral("color: #d00000;"));
  return label;
}

// The industry list asks for no more than its minimum: the page's height is
// worked out from what its parts ask for, and this list scrolls.
class IndustryTable : public QTableWidget {
public:
  using QTableWidget::QTableWidget;
  QSize sizeHint() const override { return minimumSize(); }
};

QGroupBox* Group(QWidget* parent, const char* objectName, const QString& title) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(objectName);
  return box;
}

QLineEdit* TextField(QWidget* parent, const char* objectName) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

QCheckBox* CheckBox(QWidget* parent, const char* objectName, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(objectName);
  return box;
}

// Every warning on this page uses the information title with a warning icon.
void WarnInfo(QWidget* parent, const QString& text) { ShowBox(parent, kTitleInfo, text, BoxIcon::Warning); }

void SaveFailed(QWidget* parent, const std::exception& e) {
  ShowFailure(parent, QStringLiteral("保存失败："), e, kTitleInfo, BoxIcon::Critical);
}

} // namespace

// The Build* calls must come before the connect calls below, because they are what assign the
// button pointers that connect reads.
SettingsPage::SettingsPage(Database& db, PageLinks links, QWidget* parent)
    : QWidget(parent), db_(db), links_(std::move(links)) {
  setObjectName("Form_XTSZ");
  setWindowTitle(QStringLiteral("参数设置"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  PageHeader header = MakePageHeader(this, QStringLiteral("系统设置——参数设置"), "RzBmpButton1");
  RzBmpButton1 = header.close;
  header.toolRow->addStretch(1);
  root->addWidget(header.band);

  // Left: signature, industries, scan interval; right: receiver and bridge.
  // Two columns of their own (not one grid): the bridge's wrapped text
  // then sets the height of its column only.
  auto* body = new QHBoxLayout;
  body->setContentsMargins(8, 8, 8, 8);
  body->setSpacing(10);
  auto* left = new QVBoxLayout;
  left->setSpacing(8);
  left->addWidget(BuildSignatureGroup());
  // Stretch 1 gives the left column's spare height to the industry list; the signature and scan
  // groups keep their own heights.
  left->addWidget(BuildIndustryGroup(), 1);
  left->addWidget(BuildScanGroup());
  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  right->addWidget(BuildReceiverGroup());
  right->addWidget(BuildBridgeGroup(), 1);
  body->addLayout(left);
  // Only the right column stretches, so any extra width goes to the bridge group and the left
  // column keeps the width its parts ask for.
  body->addLayout(right, 1);
  root->addLayout(body, 1);

  // FormCreate: nothing is loaded until the page is first shown.
  OnFirstShow(this, [this] { FormShow(); });
  connect(Button_BCQM, &QPushButton::clicked, this, &SettingsPage::SaveSignatureSetting);
  connect(Button_TJHY, &QPushButton::clicked, this, &SettingsPage::AddIndustry);
  connect(Button_SCHY, &QPushButton::clicked, this, &SettingsPage::DeleteIndustry);
  connect(Button_JGSJ, &QPushButton::clicked, this, &SettingsPage::SaveScanInterval);
  connect(Button_SaveReceiver, &QPushButton::clicked, this, &SettingsPage::SaveReceiverSetting);
  connect(Button_SaveBridge, &QPushButton::clicked, this, &SettingsPage::SaveBridgeSetting);
  connect(Button_StartBridge, &QPushButton::clicked, this, &SettingsPage::ToggleBridge);
  connect(Button_EditLink, &QPushButton::clicked, this, &SettingsPage::EditLinkFile);
  connect(RzBmpButton1, &QToolButton::clicked, this, &SettingsPage::ClosePage);
}

SettingsPage::~SettingsPage() = default;

// ---------------------------------------------------------------- building

QWidget* SettingsPage::BuildSignatureGroup() {
  QGroupBox* box = Group(this, "GroupBox_DXQM", QStringLiteral(" 短信签名 "));
  Edit_DXQM = TextField(box, "Edit_DXQM");
  Button_BCQM = MakeButton(box, "Button_BCQM", QStringLiteral("保存"), "save");
  auto* row = new QHBoxLayout(box);
  row->addWidget(Edit_DXQM, 1);
  row->addWidget(Button_BCQM);
  return box;
}

QWidget* SettingsPage::BuildIndustryGroup() {
  QGroupBox* box = Group(this, "GroupBox_HYLB", QStringLiteral(" 行业列表 "));
  // Starts with no rows and two columns, name and value. DeleteIndustry later reads column 1 back
  // as the number that keys the dictionary entry.
  ListView1 = new IndustryTable(0, 2, box);
  ListView1->setObjectName("ListView1");
  ListView1->setHorizontalHeaderLabels({QStringLiteral("行业名称"), QStringLiteral("行业数值")});
  ListView1->setColumnWidth(0, 200);
  ListView1->setColumnWidth(1, 68);
  ListView1->horizontalHeader()->setStretchLastSection(false);
  ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells cannot be edited in place, so the table changes only through AppendIndustry and
  // removeRow, both of which follow a successful store call.
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setShowGrid(true);
  ListView1->setWordWrap(false);
  ListView1->setMinimumSize(292, 160);

  Edit_HYMC = TextField(box, "Edit_HYMC");
  // Minimum 0, so 0 is an allowed industry value, unlike the interval fields, whose minimum is 1.
  SpinEdit_HYSZ = NumberField(box, "SpinEdit_HYSZ", 0);
  Button_TJHY = MakeButton(box, "Button_TJHY", QStringLiteral("添加"), "add");
  Button_SCHY = MakeButton(box, "Button_SCHY", QStringLiteral("删除"), "delete");

  auto* fields = new QGridLayout;
  QLabel* nameLabel = PlainLabel(QStringLiteral("行业名称："), box);
  nameLabel->setBuddy(Edit_HYMC);
  QLabel* valueLabel = PlainLabel(QStringLiteral("行业数值："), box);
  valueLabel->setBuddy(SpinEdit_HYSZ);
  fields->addWidget(nameLabel, 0, 0);
  fields->addWidget(Edit_HYMC, 0, 1);
  fields->addWidget(Button_TJHY, 0, 2);
  fields->addWidget(valueLabel, 1, 0);
  fields->addWidget(SpinEdit_HYSZ, 1, 1);
  fields->addWidget(Button_SCHY, 1, 2);
  fields->setColumnStretch(1, 1);

  auto* column = new QVBoxLayout(box);
  column->addWidget(ListView1, 1);
  column->addLayout(fields);
  return box;
}

QWidget* SettingsPage::BuildScanGroup() {
  QGroupBox* box = Group(this, "GroupBox_DSDX", QStringLiteral(" 定时短信间隔扫描时间 "));
  // Minimum 1, so the timed-message scan interval can never be saved as 0 minutes.
  SpinEdit_DSDX = NumberField(box, "SpinEdit_DSDX", 1);
  Button_JGSJ = MakeButton(box, "Button_JGSJ", QStringLiteral("保存"), "save");
  auto* row = new QHBoxLayout(box);
  row->addWidget(SpinEdit_DSDX);
  row->addWidget(PlainLabel(QStringLiteral("分"), box));
  row->addStretch(1);
  row->addWidget(Button_JGSJ);
  return box;
}

QWidget* SettingsPage::BuildReceiverGroup() {
  QGroupBox* box = Group(this, "GroupBox_JSDX", QStringLiteral(" 短信接收 "));
  RzCheckBox_JS = CheckBox(box, "RzCheckBox_JS", QStringLiteral("是否自动接收，时间间隔："));
  RzSpinEdit1 = NumberField(box, "RzSpinEdit1", 1);
  RzCheckBox1 = CheckBox(box, "RzCheckBox1", QStringLiteral("是否自动回复，回复内容："));
  RzEdit3 = TextField(box, "RzEdit3");
  Button_SaveReceiver = MakeButton(box, "Button_SaveReceiver", QStringLiteral("保存"), "save");

  auto* grid = new QGridLayout(box);
  grid->addWidget(RzCheckBox_JS, 0, 0);
  auto* interval = new QHBoxLayout;
  interval->addWidget(RzSpinEdit1);
  interval->addWidget(PlainLabel(QStringLiteral("分"), box));
  interval->addStretch(1);
  grid->addLayout(interval, 0, 1);
  grid->addWidget(RzCheckBox1, 1, 0);
  // The save button beside the reply text keeps the page within the
  // window's designed height.
  auto* reply = new QHBoxLayout;
  reply->addWidget(RzEdit3, 1);
  reply->addWidget(Button_SaveReceiver);
  grid->addLayout(reply, 1, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

QWidget* SettingsPage::BuildBridgeGroup() {
  QGroupBox* box = Group(this, "GroupBox_DXZX", QStringLiteral(" 企业短信中心 "));
  RzCheckBox_DXZX = CheckBox(box, "RzCheckBox_DXZX", QStringLiteral("是否自动启动"));
  // The bridge interval in seconds may be 0, which its minimum allows.
  RzSpinEdit2 = NumberField(box, "RzSpinEdit2", 0);
  RzEdit1 = TextField(box, "RzEdit1");
  RzEdit4 = TextField(box, "RzEdit4");
  // The connection is described by link.udl; the field only names it.
  RzEdit2 = TextField(box, "RzEdit2");
  // Fixed text that no save reads. The connection details themselves are changed only through the
  // "编译" button.
  RzEdit2->setText(QString::fromUtf8(kLinkConnectionText));
  RzEdit2->setReadOnly(true);
  // Its text shows whole.
  RzEdit2->setMinimumWidth(RzEdit2->fontMetrics().horizontalAdvance(RzEdit2->text()) + 16);
  // Tooltip colours make the read-only field look like a hint rather than an input.
  QPalette hint = RzEdit2->palette();
  hint.setColor(QPalette::Base, hint.color(QPalette::ToolTipBase));
  hint.setColor(QPalette::Text, hint.color(QPalette::ToolTipText));
  RzEdit2->setPalette(hint);
  Button_EditLink = MakeButton(box, "Button_EditLink", QStringLiteral("编译"), "key");
  Button_SaveBridge = MakeButton(box, "Button_SaveBridge", QStringLiteral("保存"), "save");
  Button_StartBridge = MakeButton(box, "Button_StartBridge", kStartCaption, "refresh");
  Label_DXZX = RedLabel(QString(), box, "Label_DXZX", false);
  Label10 = RedLabel(QString::fromUtf8(kBridgeContract), box, "Label10", true);
  Label10->setWordWrap(true);

  // Compact enough for the window's designed size: the start-up tick shares
  // the interval's row, and the rows stand close together.
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(9, 6, 9, 6);
  grid->setVerticalSpacing(4);
  int row = 0;
  // Puts the caption in column 0 of the current row without moving on. The field added after it
  // with row++ advances the row, so each call must come just before its field.
  auto labelled = [&](const QString& caption, QWidget* field) {
    QLabel* label = PlainLabel(caption, box);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    return label;
  };
  labelled(QStringLiteral("扫描间隔："), RzSpinEdit2);
  auto* interval = new QHBoxLayout;
  interval->addWidget(RzSpinEdit2);
  interval->addWidget(PlainLabel(QStringLiteral("秒"), box));
  interval->addSpacing(16);
  interval->addWidget(RzCheckBox_DXZX);
  interval->addStretch(1);
  grid->addLayout(interval, row++, 1);
  labelled(QStringLiteral("发送数据SQL："), RzEdit1);
  grid->addWidget(RzEdit1, row++, 1);
  labelled(QStringLiteral("接收数据表名："), RzEdit4);
  grid->addWidget(RzEdit4, row++, 1);
  labelled(QStringLiteral("数据源："), RzEdit2);
  auto* source = new QHBoxLayout;
  source->addWidget(RzEdit2, 1);
  source->addWidget(Button_EditLink);
  grid->addLayout(source, row++, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Label_DXZX, 1);
  buttons->addWidget(Button_SaveBridge);
  buttons->addWidget(Button_StartBridge);
  // This row spans both columns, so the status label can widen to the left of the two buttons.
  grid->addLayout(buttons, row++, 0, 1, 2);
  grid->addWidget(Label10, row++, 0, 1, 2);
  // The empty row after the contract text takes any spare height, keeping the rows above packed at
  // the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return box;
}

// ---------------------------------------------------------------- show

void SettingsPage::FormShow() {
  // One try covers everything, so an exception stops the filling part-way. Fields already set keep
  // their new values, and the rest keep their defaults.
  try {
    Edit_DXQM->setText(Q(Signature.Get()));
    SpinEdit_DSDX->setValue(TimedScanMinutes);
    RzCheckBox_JS->setChecked(AutoReceive != 0);
    RzSpinEdit1->setValue(ReceivePollMinutes);
    RzCheckBox1->setChecked(AutoReply != 0);
    RzEdit3->setText(Q(AutoReplyText.Get()));
    RzCheckBox_DXZX->setChecked(AutoBridge != 0);
    RzSpinEdit2->setValue(BridgePollSeconds);
    RzEdit1->setText(Q(BridgeSql.Get()));
    RzEdit4->setText(Q(BridgeReplyTable.Get()));
    // Sets the start/stop caption that ToggleBridge reads later, so the button starts out matching
    // BridgeStarted.
    ShowBridgeRunning(BridgeStarted);

    // Rows are appended in the order DictionaryEntries returns them. The table is not cleared
    // first.
    for (const DictionaryRow& row : DictionaryEntries(Store(), kDictIndustry))
      AppendIndustry(Q(row.ZDMC), row.ZDDM);
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("打开数据字典失败："), e, kTitleInfo, BoxIcon::Critical);
  }
}

void SettingsPage::AppendIndustry(const QString& name, qint64 value) {
  const int row = ListView1->rowCount();
  ListView1->insertRow(row);
  ListView1->setItem(row, 0, new QTableWidgetItem(name));
  auto* valueItem = new QTableWidgetItem(QString::number(value));
  valueItem->setTextAlignment(Qt::AlignCenter);
  ListView1->setItem(row, 1, valueItem);
}

// ---------------------------------------------------------------- saving

void SettingsPage::SaveSignatureSetting() {
  try {
    // "保存完成" is shown only when the save returns without throwing; on failure the error box is
    // shown and the function returns.
    SaveSignature(U8(Edit_DXQM->text()));
  } catch (const std::exception& e) {
    SaveFailed(this, e);
    return;
  }
  Inform(this, QStringLiteral("保存完成"));
}

void SettingsPage::SaveScanInterval() {
  try {
    // The field is set to whatever SaveTimedScanMinutes returns, so after saving it shows the
    // stored number rather than the typed text.
    SpinEdit_DSDX->setValue(SaveTimedScanMinutes(NumberOf(SpinEdit_DSDX)));
  } catch (const std::exception& e) {
    SaveFailed(this, e);
    return;
  }
  Inform(this, QStringLiteral("保存完成"));
}

void SettingsPage::SaveReceiverSetting() {
  try {
    // Each spin box is read through NumberOf, so a number still being typed is saved as the
    // corrected value.
    SaveReceiverSettings({.autoReceive = RzCheckBox_JS->isChecked(),
                          .pollMinutes = NumberOf(RzSpinEdit1),
                          .autoReply = RzCheckBox1->isChecked(),
                          .replyText = U8(RzEdit3->text())});
  } catch (const std::exception& e) {
    SaveFailed(this, e);
    return;
  }
  Inform(this, QStringLiteral("保存完成"));
}

void SettingsPage::SaveBridgeSetting() {
  try {
    SaveBridgeSettings({.autoBridge = RzCheckBox_DXZX->isChecked(),
                        .pollSeconds = NumberOf(RzSpinEdit2),
                        .sql = U8(RzEdit1->text()),
                        .replyTable = U8(RzEdit4->text())});
  } catch (const std::exception& e) {
    SaveFailed(this, e);
    return;
  }
  Inform(this, QStringLiteral("保存完成"));
}

// ---------------------------------------------------------------- industries

void SettingsPage::AddIndustry() {
  // Both values are read before any store call. The value is checked before the name, so when both
  // already exist only the value warning appears and the focus goes to the value field.
  const int value = NumberOf(SpinEdit_HYSZ);
  const QString name = Edit_HYMC->text(); // as typed; an empty name is accepted
  try {
    Database* db = &Store();
    if (FindDictionaryEntry(*db, kDictIndustry, value)) {
      WarnInfo(this, QStringLiteral("已经存在这个行业数值，请重新输入"));
      SpinEdit_HYSZ->setFocus();
      return;
    }
    if (FindDictionaryEntryByName(*db, kDictIndustry, U8(name))) {
      WarnInfo(this, QStringLiteral("已经存在这个行业名称，请重新输入"));
      Edit_HYMC->setFocus();
      return;
    }
    // Stored first: the list shows only what the store holds.
    InsertDictionaryEntry(*db, {kDictIndustry, value, U8(name)});
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("添加行业失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  // Runs only if the insert returned without throwing, so a failed insert leaves the table
  // unchanged.
  AppendIndustry(name, value);
  Inform(this, QStringLiteral("添加完成"));
}

void SettingsPage::DeleteIndustry() {
  const QList<QTableWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) {
    WarnInfo(this, QStringLiteral("你没有选择一个记录"));
    return;
  }
  // Single selection with whole-row selection means the first selected item's row is the selected
  // row. Its column 1 text is parsed back to the number, and text that is not a number gives 0.
  const int row = selected.front()->row();
  const qint64 value = ListView1->item(row, 1)->text().toLongLong();
  try {
    Database* db = &Store();
    CustomerFilter users;
    users.industry = value;
    // Any customer still classed under this value blocks the delete. For example, a count of 3
    // shows "还有3个客户属于这个行业，不能删除" and leaves both the store and the table unchanged.
    if (const std::int64_t count = CountCustomers(*db, users); count > 0) {
      WarnInfo(this, QStringLiteral("还有") + QString::number(count) +
                         QStringLiteral("个客户属于这个行业，不能删除"));
      return;
    }
    // The entry is deleted by its value; the table row is removed only after this returns.
    DeleteDictionaryEntry(*db, kDictIndustry, value);
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("删除行业失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  ListView1->removeRow(row);
  Inform(this, QStringLiteral("删除完成"));
}

// ---------------------------------------------------------------- bridge

void SettingsPage::ShowBridgeRunning(bool running) {
  Button_StartBridge->setText(running ? kStopCaption : kStartCaption);
  Label_DXZX->setText(running ? kRunningText : QString());
}

void SettingsPage::ToggleBridge() {
  // Nothing is written to the settings file: "是否自动启动" and its "保存"
  // decide the next start. A bridge that ended after an error is not
  // revived; the switch still turns.
  PollingWorker* bridge = links_.bridge ? links_.bridge() : nullptr;
  // The current state comes from the caption, so ShowBridgeRunning must be kept in step with every
  // change of state.
  if (Button_StartBridge->text() == kStartCaption) {
    if (bridge) StartBridge(*bridge);
    // AutoBridge changes only in memory here. The stored value changes only through
    // SaveBridgeSetting.
    AutoBridge = 1;
    ShowBridgeRunning(true);
  } else {
    // The caption and label switch to stopped before StopBridge is called.
    ShowBridgeRunning(false);
    AutoBridge = 0;
    if (bridge) StopBridge(*bridge); // a poll under way finishes first
  }
}

void SettingsPage::EditLinkFile() {
  LinkEditor editor(this);
  // The editor lives on the stack and is destroyed as soon as the modal run returns.
  ExecModal(editor);
}

// Hides rather than destroys the page, so its widgets and their contents are still there when it
// is shown again.
void SettingsPage::ClosePage() { hide(); }

} // namespace smevo::ui
