#include "ui/phrases/phrase_picker.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "ui/common/category_tree_widget.h"
#include "ui/common/dialogs.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {
namespace {

const QString kTreeOnStyle = QStringLiteral("QTreeWidget { background-color: white; }");
// The background of a filter whose check box is cleared (RGB 242, 241, 238).
const QString kTreeOffStyle = QStringLiteral("QTreeWidget { background-color: rgb(242, 241, 238); }");

// How many of the longest entries are measured for the list's width.
constexpr std::size_t kMeasuredEntries = 256;

QString ShownText(const std::string& text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  shown.replace(u'\n', u' ');
  shown.replace(u'\r', u' ');
  return shown;
}

} // namespace

// ---------------------------------------------------------------- the model

void PhrasePickModel::SetRows(std::vector<PhrasePick> rows, const QFontMetrics& metrics) {
  beginResetModel();
  rows_ = std::move(rows);
  // The widest entry among the longest ones (measuring 100 000 texts would
  // cost more than the query).
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  auto length = [this](int r) {
    const PhrasePick& p = rows_[static_cast<std::size_t>(r)];
    return p.LMMC.size() + p.XXNR.size();
  };
  const std::size_t measured = std::min(order.size(), kMeasuredEntries);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(measured), order.end(),
                    [&](int a, int b) { return length(a) > length(b); });
  int widest = 0;
  for (std::size_t i = 0; i < measured; ++i)
    widest = std::max(
        widest, metrics.horizontalAdvance(EntryText(order[i]).replace(u'\t', QStringLiteral("        "))));
  rowSize_ = QSize(widest + 8, metrics.height() + 4);
  endResetModel();
}

QString PhrasePickModel::EntryText(int row) const {
  const PhrasePick& p = Row(row);
  return Q(p.LMMC) + u'\t' + ShownText(p.XXNR);
}

int PhrasePickModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PhrasePickModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole: return EntryText(index.row());
  case Qt::SizeHintRole: return rowSize_;
  default: return {};
  }
}

// ----------------------------------------------------------------- the list

PhrasePickList::PhrasePickList(QWidget* parent) : QListView(parent) {
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

bool PhrasePickList::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  if (!index.isValid()) {
    QToolTip::hideText();
    return true;
  }
  // Only an entry that the list's visible width cuts off gets the hint.
  QString text = index.data(Qt::DisplayRole).toString();
  const int needed = fontMetrics().horizontalAdvance(text.replace(u'\t', QStringLiteral("        ")));
  const QRect cell = visualRect(index);
  if (cell.left() + needed + 8 > viewport()->width() || cell.left() < 0)
    QToolTip::showText(help->globalPos(), index.data(Qt::ToolTipRole).toString(), viewport(), cell);
  else
    QToolTip::hideText();
  return true;
}

// ---------------------------------------------------------------- the dialog

PhrasePicker::PhrasePicker(Database& db, QWidget* parent) : QDialog(parent, kDialogFlags), db_(db) {
  setObjectName("Form_DRDY");
  setWindowTitle(QStringLiteral("导入短语"));
  setWindowIcon(Picture("phrase"));

  Label_CXTJ = new QLabel(QStringLiteral("查询条件"), this);
  Label_CXTJ->setObjectName("Label_CXTJ");
  Label_CXTJ->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  CheckBox_KHLB = new QCheckBox(QStringLiteral("短语栏目："), this);
  CheckBox_KHLB->setObjectName("CheckBox_KHLB");
  CheckTree_KH = new QTreeWidget(this);
  CheckTree_KH->setObjectName("CheckTree_KH");
  CheckTree_KH->setHeaderHidden(true);
  CheckTree_KH->setMinimumSize(220, 260);
  CheckTree_KH->setEnabled(false);
  CheckTree_KH->setStyleSheet(kTreeOffStyle);
  Button_ChaXun = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  Label_SHU = new QLabel(this);
  Label_SHU->setObjectName("Label_SHU");
  Listbox_DY = new PhrasePickList(this);
  Listbox_DY->setObjectName("Listbox_DY");
  Listbox_DY->setMinimumSize(460, 300);
  model_ = new PhrasePickModel(Listbox_DY);
  Listbox_DY->setModel(model_);
  Button_ExportAll = MakeButton(this, "Button_ExportAll", QStringLiteral("导入当前选择的短语(&A)"), "ok");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消导入(&E)"), "cancel");

  auto* filter = new QVBoxLayout;
  filter->addWidget(Label_CXTJ);
  filter->addWidget(CheckBox_KHLB);
  filter->addWidget(CheckTree_KH, 1);
  filter->addWidget(Button_ChaXun);
  auto* list = new QVBoxLayout;
  list->addWidget(Label_SHU);
  list->addWidget(Listbox_DY, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(filter);
  body->addLayout(list, 1);
  QVBoxLayout* column = MakeDialogColumn(this);
  column->addLayout(body, 1);
  column->addSpacing(8);
  column->addLayout(MakeButtonRow({Button_ExportAll, Button_Cancel}));

  connect(CheckBox_KHLB, &QCheckBox::clicked, this, &PhrasePicker::GroupFilterTicked);
  connect(Button_ChaXun, &QPushButton::clicked, this, &PhrasePicker::RunSearch);
  connect(Button_ExportAll, &QPushButton::clicked, this, &PhrasePicker::AcceptChoice);
  connect(Listbox_DY, &QListView::doubleClicked, this, &PhrasePicker::AcceptChoice);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PhrasePicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (firstShow_) {
    firstShow_ = false;
    FormShow();
  }
}

void PhrasePicker::FormShow() {
  // The groups only: the list stays empty until the first query.
  try {
    FillCategoryTree(CheckTree_KH, db_, CategoryTreeKind::PhrasePicker);
  } catch (const std::exception& e) {
    ShowFailure(this, Q(StyleOf(CategoryTreeKind::PhrasePicker).failurePrefix), e, kTitleInfo,
                BoxIcon::Critical);
  }
}

void PhrasePicker::GroupFilterTicked() {
  const bool on = CheckBox_KHLB->isChecked();
  CheckTree_KH->setEnabled(on);
  CheckTree_KH->setStyleSheet(on ? kTreeOnStyle : kTreeOffStyle);
  if (on) CheckTree_KH->setFocus();
}

void PhrasePicker::RunSearch() {
  std::vector<std::int64_t> groups;
  if (CheckBox_KHLB->isChecked()) {
    const QString codes = TickedCategoryCodes(CheckTree_KH);
    for (const QString& code : codes.split(u',', Qt::SkipEmptyParts))
      groups.push_back(code.toLongLong());
  }
  std::vector<PhrasePick> rows;
  try {
    rows = PickPhrases(db_, groups);
  } catch (const std::exception& e) {
    ShowFailure(this, QStringLiteral("打开短语失败："), e, kTitleInfo, BoxIcon::Critical);
    return;
  }
  Label_SHU->setText(QStringLiteral("短语数：%1条").arg(rows.size()));
  model_->SetRows(std::move(rows), Listbox_DY->fontMetrics());
}

void PhrasePicker::AcceptChoice() {
  const QModelIndex current = Listbox_DY->currentIndex();
  if (!current.isValid() || !Listbox_DY->selectionModel()->isSelected(current)) {
    Warn(this, QStringLiteral("没有选择短语"));
    return;
  }
  // The phrase itself, not the entry cut at its first TAB: a group name
  // holding a TAB would otherwise leak into the text.
  PickedPhrase = Q(model_->Row(current.row()).XXNR);
  PickedPhrase.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  accept();
}

} // namespace smevo::ui
