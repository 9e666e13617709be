/*
 * Lays out three columns: the filter box with its search button, the query results in a ListPanel
 * table, and the chosen entries in a plain list, with four move buttons between them. RunSearch
 * runs PickCustomers with the current filter and shows the count. The choose methods append
 * entries not yet in chosen_, and the unchoose methods remove entries after a confirmation, so
 * chosen_ and ListBox_DQXZ stay in step. The filters are filled on the first show, and OK refuses
 * an empty choice.
 */
#include "ui/customers/customer_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "store/customers.h"
#include "ui/common/dialogs.h"
#include "ui/common/first_show.h"
#include "ui/common/list_page.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"
#include "ui/customers/customer_filter_box.h"

namespace smevo::ui {
namespace {

// colour is a style-sheet colour name and goes into the style sheet as given.
QLabel* BoldLabel(QWidget* parent, const QString& text, const char* colour, const char* name = nullptr) {
  auto* label = new QLabel(text, parent);
  if (name) label->setObjectName(name);
  label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QString::fromUtf8(colour)));
  return label;
}

QListWidget* MakeList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setUniformItemSizes(true);
  list->setMinimumSize(200, 300);
  return list;
}

QPushButton* MoveButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  QPushButton* b = MakeButton(parent, name, text);
  b->setToolTip(hint);
  b->setFixedWidth(40);
  return b;
}

QString CountText(qint64 count) { return QStringLiteral("当前客户数：%1人").arg(count); }

const QString kOpenFailed = QStringLiteral("打开客户资料失败：");

// An entry is the number, one space and the name. Choose compares whole entries, so two customers
// with the same number and name make one entry.
QString Entry(const std::string& number, const std::string& name) { return Q(number) + u' ' + Q(name); }

} // namespace

CustomerPicker::CustomerPicker(QWidget* parent, Database& db) : QDialog(parent, kDialogFlags) {
  setObjectName("CustomerPicker");
  setWindowTitle(QStringLiteral("导入客户"));

  filters_ = new CustomerFilterBox(this, db, CategoryTreeKind::CustomerPicker, QColor(242, 242, 238));
  Button_ChaXun = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  found_ = new ListPanel(db, this);
  // The column is keyed on SJHM but its text is built from both stored columns, so the table shows
  // entries in the same "number name" form as the chosen list.
  ListColumn entry("SJHM", QString());
  entry.text = [](const ListModel& model, int row) {
    return Entry(model.Stored(row, "SJHM"), model.Stored(row, "KHXM"));
  };
  ListBox_DQCX = found_->AddEntryList("ListBox_DQCX", std::move(entry));
  ListBox_DQCX->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox_DQCX->setMinimumSize(200, 300);
  found_->SetOpenFailurePrefix(kOpenFailed);
  ListBox_DQXZ = MakeList(this, "ListBox_DQXZ");
  Label_DQCX = new QLabel(QStringLiteral("客户数：0 人"), this);
  Label_DQCX->setObjectName("Label_DQCX");
  Label_DQXZ = new QLabel(QStringLiteral("客户数：0 人"), this);
  Label_DQXZ->setObjectName("Label_DQXZ");
  Button_DRQB = MoveButton(this, "Button_DRQB", QStringLiteral(">>"), QStringLiteral("添加全部"));
  Button_DRXD = MoveButton(this, "Button_DRXD", QStringLiteral(">"), QStringLiteral("添加选定"));
  Button_QXXD = MoveButton(this, "Button_QXXD", QStringLiteral("<"), QStringLiteral("取消选定"));
  Button_QXQB = MoveButton(this, "Button_QXQB", QStringLiteral("<<"), QStringLiteral("取消全部"));
  Button_ExportAll = MakeButton(this, "Button_ExportAll", QStringLiteral("导入当前选择的客户(&A)"), "ok");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消导入(&E)"), "cancel");

  connect(Button_ChaXun, &QPushButton::clicked, this, &CustomerPicker::RunSearch);
  connect(Button_DRQB, &QPushButton::clicked, this, &CustomerPicker::ChooseAll);
  connect(Button_DRXD, &QPushButton::clicked, this, &CustomerPicker::ChooseSelected);
  connect(Button_QXXD, &QPushButton::clicked, this, &CustomerPicker::UnchooseSelected);
  connect(Button_QXQB, &QPushButton::clicked, this, &CustomerPicker::UnchooseAll);
  // A double click goes through ChooseSelected, so it moves the rows that are selected at that
  // moment.
  connect(ListBox_DQCX, &QTableView::doubleClicked, this, &CustomerPicker::ChooseSelected);
  // Removing by double click still asks for confirmation, and it removes every selected entry.
  connect(ListBox_DQXZ, &QListWidget::itemDoubleClicked, this, &CustomerPicker::UnchooseSelected);
  connect(Button_ExportAll, &QPushButton::clicked, this, &CustomerPicker::AcceptChoice);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* filterColumn = new QVBoxLayout;
  filterColumn->addWidget(BoldLabel(this, QStringLiteral("查询条件"), "red"));
  filterColumn->addWidget(filters_, 1);
  filterColumn->addWidget(Button_ChaXun, 0, Qt::AlignRight);

  auto* found = new QVBoxLayout;
  found->addWidget(BoldLabel(this, QStringLiteral("当前查询："), "blue"));
  found->addWidget(found_, 1);
  found->addWidget(Label_DQCX);
  auto* moves = new QVBoxLayout;
  moves->addStretch(1);
  for (QPushButton* b : {Button_DRQB, Button_DRXD, Button_QXXD, Button_QXQB})
    moves->addWidget(b);
  moves->addStretch(1);
  auto* chosen = new QVBoxLayout;
  chosen->addWidget(BoldLabel(this, QStringLiteral("当前选择："), "blue"));
  chosen->addWidget(ListBox_DQXZ, 1);
  chosen->addWidget(Label_DQXZ);

  auto* body = new QHBoxLayout;
  body->addLayout(filterColumn);
  body->addSpacing(12);
  body->addLayout(found, 1);
  body->addLayout(moves);
  body->addLayout(chosen, 1);
  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(body);
  column->addSpacing(12);
  column->addLayout(MakeButtonRow({Button_ExportAll, Button_Cancel}));

  // The industries and groups; no query runs until "查询(&S)".
  OnFirstShow(this, [this] { filters_->FillOnce(this); });
}

QStringList CustomerPicker::Chosen() const {
  QStringList entries;
  entries.reserve(ListBox_DQXZ->count());
  for (int i = 0; i < ListBox_DQXZ->count(); ++i)
    entries.append(ListBox_DQXZ->item(i)->text());
  return entries;
}

// The filter is read at the click, so changes made to it afterwards count only at the next search.
void CustomerPicker::RunSearch() {
  // A failed query leaves the list empty (its box shown): the count says so.
  const bool read = found_->RunQuery(PickCustomers(filters_->Filter()));
  Label_DQCX->setText(CountText(read ? found_->TotalRows() : 0));
}

// Skips entries already chosen and also repeats within entries, because each one is inserted into
// the set before the next is checked. For example, [a, b, a] with a already chosen adds only b.
void CustomerPicker::Choose(const QStringList& entries) {
  QStringList added;
  for (const QString& entry : entries) {
    if (chosen_.contains(entry)) continue;
    chosen_.insert(entry);
    added.append(entry);
  }
  ListBox_DQXZ->addItems(added);
  UpdateChosenCount();
}

void CustomerPicker::UpdateChosenCount() { Label_DQXZ->setText(CountText(ListBox_DQXZ->count())); }

void CustomerPicker::ChooseAll() {
  ListModel* model = found_->Model();
  // An empty result gives a warning and chooses nothing.
  if (model->rowCount() == 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("当前查询到的手机号码为空"), BoxIcon::Warning);
    return;
  }
  // Every entry of the query, read again from the first: the list itself
  // holds only the rows scrolled to.
  QStringList entries;
  try {
    // Columns are requested by name and read by position: cell 0 is SJHM and cell 1 is KHXM, in
    // the order of the list passed.
    model->Source()->ForEachBlock(
        [&entries](const RowBlock& block) {
          for (std::size_t r = 0; r < block.Rows(); ++r)
            entries.append(Entry(std::string(block.Cell(r, 0)), std::string(block.Cell(r, 1))));
        },
        {"SJHM", "KHXM"});
  } catch (const std::exception& e) {
    // After a failed read nothing is chosen, not even the entries read before the failure.
    ShowFailure(this, kOpenFailed, e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  Choose(entries);
}

void CustomerPicker::ChooseSelected() {
  ListModel* model = found_->Model();
  if (model->rowCount() == 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("当前查询到的手机号码为空"), BoxIcon::Warning);
    return;
  }
  // Sorting by row number adds entries in table order whatever the selection order. For example,
  // selecting rows 5 and then 2 adds row 2's entry first.
  QModelIndexList rows = ListBox_DQCX->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList entries;
  for (const QModelIndex& row : rows)
    entries.append(row.data().toString());
  Choose(entries);
}

void CustomerPicker::UnchooseSelected() {
  if (ListBox_DQXZ->count() == 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("当前选定的手机号码为空"), BoxIcon::Warning);
    return;
  }
  if (!AskOkCancel(this, QStringLiteral("您真的要取消选定？"))) return;
  // Walks from the end, so taking an item out does not shift the indexes still to visit. Each
  // taken item is deleted, because takeItem hands it to the caller.
  for (int i = ListBox_DQXZ->count() - 1; i >= 0; --i) {
    if (!ListBox_DQXZ->item(i)->isSelected()) continue;
    chosen_.remove(ListBox_DQXZ->item(i)->text());
    delete ListBox_DQXZ->takeItem(i);
  }
  UpdateChosenCount();
}

void CustomerPicker::UnchooseAll() {
  if (ListBox_DQXZ->count() == 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("当前选定的手机号码为空"), BoxIcon::Warning);
    return;
  }
  if (!AskOkCancel(this, QStringLiteral("您真的要取消全部？"))) return;
  // The list and the set are emptied together.
  ListBox_DQXZ->clear();
  chosen_.clear();
  UpdateChosenCount();
}

void CustomerPicker::AcceptChoice() {
  // OK with nothing chosen gives a warning and keeps the dialog open.
  if (ListBox_DQXZ->count() == 0) {
    ShowBox(this, kTitleInfo, QStringLiteral("当前选择的手机号码为空"), BoxIcon::Warning);
    return;
  }
  accept();
}

} // namespace smevo::ui
