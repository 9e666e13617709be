/*
 * Builds four filter rows, each a check box with its control, in a grid; every control starts
 * disabled and painted in the disabled colour. Fill loads the industry combo and the group tree
 * from the database, and FillOnce runs it on the first call only. BoxClicked switches one control
 * on or off when its box is clicked. Filter then reads only the controls whose boxes are ticked.
 */
#include "ui/customers/customer_filter_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QTreeWidget>

#include "app/utils.h"
#include "store/dictionary.h"
#include "store/schema.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"

namespace smevo::ui {
namespace {

// Copies the control's palette, changes only the Base role (the entry background) and sets it
// back, so other roles are kept.
void Paint(QWidget* control, const QColor& colour) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, colour);
  control->setPalette(palette);
}

} // namespace

// Clears first, so a second call replaces the items rather than adding to them. Each item is the
// code, '=' and the name, e.g. code 3 gives "3=…", and Filter reads the code back from the text
// before the first '='.
void FillIndustries(QComboBox* combo, Database& db) {
  combo->clear();
  for (const DictionaryRow& row : DictionaryEntries(db, kDictIndustry))
    combo->addItem(QString::number(row.ZDDM) + u'=' + Q(row.ZDMC));
}

CustomerFilterBox::CustomerFilterBox(QWidget* parent, Database& db, CategoryTreeKind treeKind,
                                     QColor disabledColour)
    : QWidget(parent), db_(db), treeKind_(treeKind), disabledColour_(disabledColour) {
  auto box = [this](const char* name, const QString& text) {
    auto* b = new QCheckBox(text, this);
    b->setObjectName(name);
    return b;
  };
  CheckBox_KHLB = box("CheckBox_KHLB", QStringLiteral("客户分组："));
  CheckTree_KH = new QTreeWidget(this);
  CheckTree_KH->setObjectName("CheckTree_KH");
  CheckTree_KH->setHeaderHidden(true);
  CheckTree_KH->setMinimumHeight(160);
  CheckBox_SJH = box("CheckBox_SJH", QStringLiteral("手机号码："));
  Edit_SJH = new QLineEdit(this);
  Edit_SJH->setObjectName("Edit_SJH");
  Edit_SJH->setMaxLength(11);
  Edit_SJH->setAttribute(Qt::WA_InputMethodEnabled, false);
  CheckBox_YHXM = box("CheckBox_YHXM", QStringLiteral("客户姓名："));
  Edit_YHXM = new QLineEdit(this);
  Edit_YHXM->setObjectName("Edit_YHXM");
  CheckBox_HYMC = box("CheckBox_HYMC", QStringLiteral("行业名称："));
  ComboBox_HYMC = new QComboBox(this);
  ComboBox_HYMC->setObjectName("ComboBox_HYMC");
  ComboBox_HYMC->setEditable(false);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(8);
  // Rows in display order: the group tree, though created first, sits in row 3, which takes the
  // spare height through setRowStretch(3, 1).
  const std::pair<QCheckBox*, QWidget*> rows[] = {{CheckBox_SJH, Edit_SJH},
                                                  {CheckBox_YHXM, Edit_YHXM},
                                                  {CheckBox_HYMC, ComboBox_HYMC},
                                                  {CheckBox_KHLB, CheckTree_KH}};
  int r = 0;
  for (const auto& [check, control] : rows) {
    grid->addWidget(check, r, 0, Qt::AlignTop);
    grid->addWidget(control, r, 1);
    control->setEnabled(false);
    Paint(control, disabledColour_);
    // Copies of both pointers are captured, so each connection toggles its own pair. The clicked
    // signal comes from user clicks and not from setChecked.
    connect(check, &QCheckBox::clicked, this,
            [this, check = check, control = control] { BoxClicked(check, control); });
    ++r;
  }
  grid->setColumnMinimumWidth(1, 240);
  grid->setRowStretch(3, 1);
}

void CustomerFilterBox::Fill() {
  FillIndustries(ComboBox_HYMC, db_);
  FillCategoryTree(CheckTree_KH, db_, treeKind_);
  ExpandAll(CheckTree_KH);
}

void CustomerFilterBox::FillOnce(QWidget* owner) {
  // filled_ is set before Fill runs, so a Fill that throws is not tried again on later calls, and
  // whatever it filled before the exception stays.
  if (filled_) return;
  filled_ = true;
  try {
    Fill();
  } catch (const std::exception& e) {
    ShowFailure(owner, QStringLiteral("打开客户资料失败："), e, kTitleInfo, BoxIcon::Critical);
  }
}

void CustomerFilterBox::BoxClicked(QCheckBox* box, QWidget* control) {
  const bool on = box->isChecked();
  control->setEnabled(on);
  Paint(control, on ? QColor(Qt::white) : disabledColour_);
  // Line edits are emptied both when ticked and when cleared, so no old text is carried over. The
  // combo and the tree keep their state.
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->clear();
  if (on) {
    // A newly ticked industry box starts at the first industry, so Filter has a choice whenever
    // the list has items.
    if (control == ComboBox_HYMC && ComboBox_HYMC->count() > 0) ComboBox_HYMC->setCurrentIndex(0);
    control->setFocus();
  }
}

CustomerFilter CustomerFilterBox::Filter() const {
  CustomerFilter f;
  if (CheckBox_KHLB->isChecked()) {
    const QString codes = TickedCategoryCodes(CheckTree_KH);
    // The codes come as one comma-separated string. An empty string is skipped because splitting
    // it would give one empty part, and toLongLong would turn that into 0.
    if (!codes.isEmpty())
      for (const QString& code : codes.split(u','))
        f.groups.push_back(code.toLongLong());
  }
  // A ticked box with an empty or blank field still sets the value, as an empty string after
  // trimming.
  if (CheckBox_SJH->isChecked()) f.mobilePrefix = std::string(TrimBlanks(U8(Edit_SJH->text())));
  if (CheckBox_YHXM->isChecked()) f.nameContains = std::string(TrimBlanks(U8(Edit_YHXM->text())));
  if (CheckBox_HYMC->isChecked() && ComboBox_HYMC->currentIndex() >= 0) {
    bool ok = false;
    // Takes the part before the first '=', e.g. "3=…" gives 3. If it does not parse, ok stays
    // false and no industry condition is added.
    const std::int64_t code = ComboBox_HYMC->currentText().section(u'=', 0, 0).toLongLong(&ok);
    if (ok) f.industry = code;
  }
  return f;
}

} // namespace smevo::ui
