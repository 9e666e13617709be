/*
 * A modal dialog that creates or edits one customer: text fields, an industry list, an optional
 * birthday and a checkable group tree. It shares the centre's ListCursor: it loads the cursor's
 * row, moves the cursor with previous and next, and refreshes it after saves and imports. On first
 * show it fills the industries and groups before the fields, because loading a customer selects
 * from both. Save checks the name and mobile number, refuses a mobile already used by another
 * customer, stores the row with the ticked groups and then switches to Modify. Import stores many
 * records at once on a helper thread.
 */
#include "ui/customers/customer_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/error.h"
#include "app/utils.h"
#include "importing/customer_import.h"
#include "store/customers.h"
#include "ui/common/category_tree_widget.h"
#include "ui/common/centre_page.h"
#include "ui/common/dialogs.h"
#include "ui/common/editor_row.h"
#include "ui/common/first_show.h"
#include "ui/common/off_thread.h"
#include "ui/common/ui_text.h"
#include "ui/common/wait_window.h"
#include "ui/common/widgets.h"
#include "ui/customers/customer_filter_box.h"
#include "ui/importing/customer_import_dialog.h"

namespace smevo::ui {
namespace {

// The stored birthday that means "none". LoadCurrent unticks the birthday box when the first ten
// characters equal it.
constexpr const char* kNoBirthday = "1900-01-01";

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

// Returns the field's text as UTF-8, trimmed by TrimBlanks.
std::string Trimmed(const QLineEdit* edit) { return std::string(TrimBlanks(U8(edit->text()))); }

} // namespace

CustomerEditor::CustomerEditor(QWidget* parent, Database& db, ListCursor& list, Mode mode)
    : QDialog(parent, kDialogFlags), db_(db), list_(list), mode_(mode) {
  setObjectName("CustomerEditor");
  setWindowTitle(QStringLiteral("客户详细资料"));

  Edit_KHXM = MakeEdit(this, "Edit_KHXM", 50);
  Edit_SJHM = MakeEdit(this, "Edit_SJHM", 11);
  Edit_DZYJ = MakeEdit(this, "Edit_DZYJ", 50);
  ComboBox_HYMC = new QComboBox(this);
  ComboBox_HYMC->setObjectName("ComboBox_HYMC");
  ComboBox_HYMC->setEditable(false);
  ComboBox_HYMC->setMaxVisibleItems(16);
  Edit_SFZH = MakeEdit(this, "Edit_SFZH", 50);
  CheckBox_CSRQ = new QCheckBox(this);
  CheckBox_CSRQ->setObjectName("CheckBox_CSRQ");
  DateTimePicker_CSRQ = new QDateEdit(QDate::currentDate(), this);
  DateTimePicker_CSRQ->setObjectName("DateTimePicker_CSRQ");
  DateTimePicker_CSRQ->setCalendarPopup(true);
  // The picker shows dates in the current locale's long format.
  DateTimePicker_CSRQ->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  auto* birthday = new QWidget(this);
  auto* birthdayRow = new QHBoxLayout(birthday);
  birthdayRow->setContentsMargins(0, 0, 0, 0);
  birthdayRow->addWidget(CheckBox_CSRQ);
  birthdayRow->addWidget(DateTimePicker_CSRQ, 1);
  Edit_LXDH = MakeEdit(this, "Edit_LXDH", 50);
  Edit_LXDZ = MakeEdit(this, "Edit_LXDZ", 50);
  Edit_BZ = MakeEdit(this, "Edit_BZ", 50);
  // Every text field goes through eventFilter, so Enter moves focus instead of acting on the
  // dialog.
  for (QLineEdit* e : {Edit_KHXM, Edit_SJHM, Edit_DZYJ, Edit_SFZH, Edit_LXDH, Edit_LXDZ, Edit_BZ})
    e->installEventFilter(this);
  // Input-method composition is off for the mobile field, so keystrokes go straight into it.
  Edit_SJHM->setAttribute(Qt::WA_InputMethodEnabled, false);

  CheckTree_KH = new QTreeWidget(this);
  CheckTree_KH->setObjectName("CheckTree_KH");
  CheckTree_KH->setHeaderHidden(true);
  CheckTree_KH->setMinimumSize(220, 300);

  QGridLayout* fields = MakeFormGrid(this,
                                     {{QStringLiteral("客户姓名："), Edit_KHXM},
                                      {QStringLiteral("手机号码："), Edit_SJHM},
                                      {QStringLiteral("公司名称："), Edit_DZYJ},
                                      {QStringLiteral("行业名称："), ComboBox_HYMC},
                                      {QStringLiteral("   QQ："), Edit_SFZH},
                                      {QStringLiteral("出生日期："), birthday},
                                      {QStringLiteral("联系电话："), Edit_LXDH},
                                      {QStringLiteral("联系地址："), Edit_LXDZ},
                                      {QStringLiteral("备    注："), Edit_BZ}},
                                     240);
  auto* treeColumn = new QVBoxLayout;
  treeColumn->addWidget(new QLabel(QStringLiteral("客户分组："), this));
  treeColumn->addWidget(CheckTree_KH, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(fields);
  body->addSpacing(12);
  body->addLayout(treeColumn, 1);

  Button_Import = MakeButton(this, "Button_Import", QStringLiteral("导入(&S)"), "import");
  connect(Button_Import, &QPushButton::clicked, this, &CustomerEditor::ImportRecords);
  const EditorRow buttons = MakeEditorRow(this,
                                          {.previous = [this] { ShowPrevious(); },
                                           .next = [this] { ShowNext(); },
                                           .add = [this] { NewCustomer(); },
                                           .save = [this] { Save(); }},
                                          {Button_Import});

  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(body);
  column->addSpacing(12);
  column->addLayout(buttons.layout);

  OnFirstShow(this, [this] { FormShow(); });
}

// Only line edits are handled here. Returning true consumes the Enter key, so neither the field
// nor the dialog receives it.
bool CustomerEditor::eventFilter(QObject* watched, QEvent* event) {
  // Enter in a text field moves on to the next control.
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The industry list and group tree are filled before the fields because LoadCurrent picks an
// industry item and ticks tree nodes. A failure part-way shows a box and leaves the fields as far
// as they got.
void CustomerEditor::FormShow() {
  try {
    FillIndustries(ComboBox_HYMC, db_);
    FillCategoryTree(CheckTree_KH, db_, CategoryTreeKind::CustomerEditor);
    ExpandAll(CheckTree_KH);
    if (mode_ == Mode::New)
      ClearFields();
    else
      LoadCurrent();
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("打开客户资料失败："), e, kTitleInfo, BoxIcon::Critical);
  }
}

// The industry list keeps its current choice. It falls back to the first item only when nothing is
// selected.
void CustomerEditor::ClearFields() {
  for (QLineEdit* e : {Edit_KHXM, Edit_SJHM, Edit_DZYJ, Edit_SFZH, Edit_LXDH, Edit_LXDZ, Edit_BZ})
    e->clear();
  CheckBox_CSRQ->setChecked(false);
  for (QTreeWidgetItemIterator it(CheckTree_KH); *it; ++it)
    (*it)->setCheckState(0, Qt::Unchecked);
  if (ComboBox_HYMC->currentIndex() < 0 && ComboBox_HYMC->count() > 0) ComboBox_HYMC->setCurrentIndex(0);
}

// An empty cursor key leaves the fields untouched. A customer no longer stored throws to the
// caller's failure box before customerCode_ changes.
void CustomerEditor::LoadCurrent() {
  const std::string key = list_.CursorKey();
  if (key.empty()) return;
  const std::int64_t code = std::stoll(key);
  std::optional<CustomerRow> row = FindCustomer(db_, code);
  if (!row) throw DatabaseError("客户 " + key + " 已不在数据库中");
  customerCode_ = code;
  Edit_KHXM->setText(Q(row->KHXM));
  Edit_SJHM->setText(Q(row->SJHM));
  Edit_DZYJ->setText(Q(row->DZYJ));
  Edit_LXDH->setText(Q(row->LXDH));
  Edit_LXDZ->setText(Q(row->LXDZ));
  Edit_SFZH->setText(Q(row->SFZH));
  Edit_BZ->setText(Q(row->BZ));
  const QDate birthday = QDate::fromString(Q(row->CSRQ.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
  // A stored birthday that does not parse leaves the picker's date as it was. Only the tick box
  // reflects it.
  if (birthday.isValid()) DateTimePicker_CSRQ->setDate(birthday);
  CheckBox_CSRQ->setChecked(row->CSRQ.substr(0, 10) != kNoBirthday);
  int industry = -1;
  for (int i = 0; i < ComboBox_HYMC->count(); ++i) {
    // Industry items read "code=name". For example, "3=…" matches HYLX 3. No match sets index -1,
    // which leaves the list without a selection.
    if (ComboBox_HYMC->itemText(i).section(u'=', 0, 0) == QString::number(row->HYLX)) {
      industry = i;
      break;
    }
  }
  ComboBox_HYMC->setCurrentIndex(industry);
  // Each node, in tree order, ticked exactly when linked; a node's subtree
  // follows it and its ancestors are recounted, so a group ends up ticked
  // only when all its sub-groups are linked too.
  const std::vector<std::int64_t> groups = GroupsOfCustomer(db_, code);
  for (QTreeWidgetItemIterator it(CheckTree_KH); *it; ++it) {
    const QVariant value = (*it)->data(0, kCodeRole);
    // A node carrying no code data counts as unlinked.
    const bool linked = value.isValid() && std::find(groups.begin(), groups.end(),
                                                     value.toString().toLongLong()) != groups.end();
    (*it)->setCheckState(0, linked ? Qt::Checked : Qt::Unchecked);
  }
}

// Shows the message, then puts focus back on the field at fault.
void CustomerEditor::Refuse(const QString& text, QLineEdit* field) {
  Inform(this, text);
  field->setFocus();
}

// Refusals return from inside the try, so the list is not refreshed. A missing industry throws
// FormatError, which ends in the failure box.
void CustomerEditor::Save() {
  const std::string name = Trimmed(Edit_KHXM);
  if (name.empty()) return Refuse(QStringLiteral("客户姓名不能为空"), Edit_KHXM);
  const std::string number = Trimmed(Edit_SJHM);
  if (!IsMobileNumber(number)) return Refuse(QStringLiteral("手机号码非法，请重新输入"), Edit_SJHM);

  try {
    CustomerRow row;
    row.KHXM = name;
    row.SJHM = number;
    row.DZYJ = Trimmed(Edit_DZYJ);
    row.LXDH = Trimmed(Edit_LXDH);
    row.LXDZ = Trimmed(Edit_LXDZ);
    row.SFZH = Trimmed(Edit_SFZH);
    row.BZ = Trimmed(Edit_BZ);
    row.CSRQ = Birthday();
    const QString industry = ComboBox_HYMC->currentText().section(u'=', 0, 0);
    bool isCode = false;
    row.HYLX = industry.toLongLong(&isCode);
    if (!isCode) throw FormatError("没有选择行业");

    if (mode_ == Mode::New) {
      // A new customer is refused when any stored customer already has this mobile number.
      if (CustomerCodeByMobile(db_, number))
        return Refuse(QStringLiteral("已经存在这个手机号码，请重新输入"), Edit_SJHM);
      row.KHDM = 0;
    } else {
      // The customer shown: loaded from the list's current row, or the one
      // saved last (a new customer need not be in the list shown).
      std::int64_t code = customerCode_;
      // A customerCode_ of 0 (nothing loaded or saved yet) falls back to the list's current row.
      // If that is also empty, the save is handled like a new customer.
      if (code == 0 && !list_.CursorKey().empty()) code = std::stoll(list_.CursorKey());
      row.KHDM = code;
      if (code != 0) {
        const std::optional<CustomerRow> stored = FindCustomer(db_, code);
        // A number equal to the stored one skips the duplicate check, so a customer can keep their
        // own number.
        if (stored && stored->SJHM != number && CustomerCodeByMobile(db_, number))
          return Refuse(QStringLiteral("已经存在这个手机号码，请重新输入"), Edit_SJHM);
      } else if (CustomerCodeByMobile(db_, number)) {
        return Refuse(QStringLiteral("已经存在这个手机号码，请重新输入"), Edit_SJHM);
      }
    }

    // The returned code is kept and the mode becomes Modify, so a second Save rewrites this
    // customer instead of adding another.
    customerCode_ = SaveCustomer(db_, row, TickedGroups());
    lastSaved_ = std::to_string(customerCode_);
    mode_ = Mode::Modify;
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("保存客户资料失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  // The list shows what was saved, with the customer current.
  list_.RefreshCursor(lastSaved_);
  Inform(this, QStringLiteral("保存客户资料成功!"));
}

// For example, with the box unticked this gives "1900-01-01". With it ticked, it gives the
// picker's date as yyyy-MM-dd.
std::string CustomerEditor::Birthday() const {
  return CheckBox_CSRQ->isChecked() ? U8(DateTimePicker_CSRQ->date().toString(QStringLiteral("yyyy-MM-dd")))
                                    : std::string(kNoBirthday);
}

// Collects only fully checked nodes that carry a code. Partly checked parents and nodes without
// code data are left out.
std::vector<std::int64_t> CustomerEditor::TickedGroups() const {
  std::vector<std::int64_t> groups;
  for (QTreeWidgetItemIterator it(CheckTree_KH); *it; ++it) {
    const QVariant value = (*it)->data(0, kCodeRole);
    if ((*it)->checkState(0) == Qt::Checked && value.isValid())
      groups.push_back(value.toString().toLongLong());
  }
  return groups;
}

void CustomerEditor::ImportRecords() {
  CustomerImportDialog dialog(this);
  if (ExecModal(dialog) != QDialog::Accepted) return;
  std::optional<CustomerImportReport> report;
  // The industry is parsed before anything is stored, so an import without an industry stores
  // nothing. The current industry, birthday and ticked groups go along with the records.
  try {
    // The industry chosen now; none to choose stores nothing.
    bool isCode = false;
    const std::int64_t industry = ComboBox_HYMC->currentText().section(u'=', 0, 0).toLongLong(&isCode);
    if (!isCode) throw FormatError("没有选择行业");
    const CustomerImportChoice choice{industry, Birthday(), TickedGroups()};
    WaitNotice wait;
    // Stored on a helper thread with a connection of its own: a large import
    // takes seconds, and the window keeps painting meanwhile.
    report = RunOffUiThread([&records = dialog.ImportRecords(), &choice, path = db_.Path()] {
      Database db(path);
      return ImportCustomers(db, records, choice);
    });
  } catch (const std::exception& e) {
    // The import is one transaction: a failure leaves the address book as it was.
    ShowFailure(this, QStringLiteral("导入客户资料失败："), e, kTitleInfo, BoxIcon::Critical);
  }
  // What was added and what was skipped, and why.
  if (report) ShowBox(this, kTitleInfo, Q(report->Text()), BoxIcon::Information);
  // The centre's list shows the new customers; the editor's own row stays.
  list_.RefreshCursor(list_.CursorKey());
}

// The mode becomes Modify even when StepCursor refuses to move. The next Save then targets
// customerCode_ or, when that is 0, the list's current row.
void CustomerEditor::Step(int delta) {
  mode_ = Mode::Modify;
  if (!list_.StepCursor(delta)) return;
  try {
    LoadCurrent();
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("打开客户资料失败："), e, kTitleInfo, BoxIcon::Critical);
  }
}

void CustomerEditor::ShowPrevious() { Step(-1); }
void CustomerEditor::ShowNext() { Step(1); }

// Resetting customerCode_ to 0 makes the next Save take the new-customer path. The industry choice
// is kept.
void CustomerEditor::NewCustomer() {
  ClearFields();
  mode_ = Mode::New;
  customerCode_ = 0;
  Edit_KHXM->setFocus();
}

} // namespace smevo::ui
