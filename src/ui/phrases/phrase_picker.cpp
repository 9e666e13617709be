/*
 * Builds the phrase picker dialog: a filter column with a group check box and a category tree, and
 * a ListPanel with one entry column showing each phrase beside its group name. The tree is filled
 * at the first show, but the list stays empty until RunSearch turns the ticked tree codes into a
 * PickPhrases query and writes the row count above it. AcceptChoice copies the selected row's
 * stored phrase text into PickedPhrase, turns CRLF into LF and accepts. CutEntryHint watches the
 * list's viewport for tooltip events and shows an entry whole only when the cell cannot fit it.
 */
#include "ui/phrases/phrase_picker.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "store/phrases.h"
#include "ui/common/category_tree_widget.h"
#include "ui/common/dialogs.h"
#include "ui/common/first_show.h"
#include "ui/common/list_page.h"
#include "ui/common/ui_text.h"
#include "ui/common/widgets.h"

namespace smevo::ui {
namespace {

// White tree background while the group filter is ticked; GroupFilterTicked swaps it with
// kTreeOffStyle.
const QString kTreeOnStyle = QStringLiteral("QTreeWidget { background-color: white; }");
// The background of a filter whose check box is cleared (RGB 242, 241, 238).
const QString kTreeOffStyle = QStringLiteral("QTreeWidget { background-color: rgb(242, 241, 238); }");

// Puts a phrase on one list row by turning each line break into one blank. CRLF is replaced first
// so it becomes one blank rather than two; then lone LF and CR follow, so "a\r\nb\nc" shows as "a
// b c".
QString ShownText(const std::string& text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  shown.replace(u'\n', u' ');
  shown.replace(u'\r', u' ');
  return shown;
}

// ----------------------------------------------------------------- the list

// Shows an entry whole as a hint when the list's visible width cuts it off.
class CutEntryHint final : public QObject {
public:
  // Parented to the list so it dies with it; filtering the viewport makes the help event's
  // position viewport-relative, which is what indexAt expects.
  explicit CutEntryHint(QTableView* list) : QObject(list), list_(list) {
    list->viewport()->installEventFilter(this);
  }

protected:
  // Every tooltip event is consumed (returns true), so the view's own tooltip handling never runs;
  // other events pass on untouched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = list_->indexAt(help->pos());
    // Over empty space below the rows, any hint still showing is hidden.
    if (!index.isValid()) {
      QToolTip::hideText();
      return true;
    }
    const QString entry = index.data(Qt::DisplayRole).toString();
    // The width is measured on a copy with each TAB counted as eight blanks, while entry keeps the
    // real TAB for the hint text.
    QString measured = entry;
    const int needed =
        list_->fontMetrics().horizontalAdvance(measured.replace(u'\t', QStringLiteral("        ")));
    const QRect cell = list_->visualRect(index);
    // The hint shows when the text plus an 8-pixel margin passes the viewport's right edge, or the
    // cell is scrolled off its left edge: a cell at x 10 with text 500 px wide in a 480 px
    // viewport gives 518 > 480, so the whole entry shows, tied to the cell's rect.
    if (cell.left() + needed + 8 > list_->viewport()->width() || cell.left() < 0)
      QToolTip::showText(help->globalPos(), entry, list_->viewport(), cell);
    else
      QToolTip::hideText();
    return true;
  }

private:
  QTableView* list_;
};

} // namespace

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
  // The tree starts disabled and grey to match the unticked check box; GroupFilterTicked keeps the
  // two in step afterwards.
  CheckTree_KH->setEnabled(false);
  CheckTree_KH->setStyleSheet(kTreeOffStyle);
  Button_ChaXun = MakeButton(this, "Button_ChaXun", QStringLiteral("查询(&S)"), "search");
  Label_SHU = new QLabel(this);
  Label_SHU->setObjectName("Label_SHU");
  list_ = new ListPanel(db, this);
  // The column is keyed on XXNR but its text is computed: group name LMMC, a TAB, then the phrase
  // with breaks as blanks.
  ListColumn entry("XXNR", QString());
  entry.text = [](const ListModel& model, int row) {
    return Q(model.Stored(row, "LMMC")) + u'\t' + ShownText(model.Stored(row, "XXNR"));
  };
  Listbox_DY = list_->AddEntryList("Listbox_DY", std::move(entry));
  Listbox_DY->setMinimumSize(460, 300);
  // Owned by the list through its QObject parent, so no pointer to it is kept.
  new CutEntryHint(Listbox_DY);
  list_->SetOpenFailurePrefix(QStringLiteral("打开短语失败："));
  Button_ExportAll = MakeButton(this, "Button_ExportAll", QStringLiteral("导入当前选择的短语(&A)"), "ok");
  Button_Cancel = MakeButton(this, "Button_Cancel", QStringLiteral("取消导入(&E)"), "cancel");

  auto* filter = new QVBoxLayout;
  filter->addWidget(Label_CXTJ);
  filter->addWidget(CheckBox_KHLB);
  filter->addWidget(CheckTree_KH, 1);
  filter->addWidget(Button_ChaXun);
  auto* list = new QVBoxLayout;
  list->addWidget(Label_SHU);
  list->addWidget(list_, 1);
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
  // A double-click on a row accepts it just as the OK button does.
  connect(Listbox_DY, &QTableView::doubleClicked, this, &PhrasePicker::AcceptChoice);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The tree fill waits for the first show through OnFirstShow instead of running in the
  // constructor.
  OnFirstShow(this, [this] { FormShow(); });
}

void PhrasePicker::FormShow() {
  // The groups only: the list stays empty until the first query.
  FillTreeOrShowFailure(CheckTree_KH, db_, CategoryTreeKind::PhrasePicker, this);
}

// Ticking enables the tree, turns it white and moves focus to it; clearing greys it but leaves its
// ticks, which RunSearch then ignores.
void PhrasePicker::GroupFilterTicked() {
  const bool on = CheckBox_KHLB->isChecked();
  CheckTree_KH->setEnabled(on);
  CheckTree_KH->setStyleSheet(on ? kTreeOnStyle : kTreeOffStyle);
  if (on) CheckTree_KH->setFocus();
}

// With the box cleared, groups stays empty and is passed to PickPhrases as is; with it ticked, the
// comma-separated codes are split with empty pieces skipped, so "3,,7" gives {3, 7}.
void PhrasePicker::RunSearch() {
  std::vector<std::int64_t> groups;
  if (CheckBox_KHLB->isChecked()) {
    const QString codes = TickedCategoryCodes(CheckTree_KH);
    for (const QString& code : codes.split(u',', Qt::SkipEmptyParts))
      groups.push_back(code.toLongLong());
  }
  const bool read = list_->RunQuery(PickPhrases(groups));
  // A failed query leaves the list empty (its box shown): the count says so.
  Label_SHU->setText(QStringLiteral("短语数：%1条").arg(read ? list_->TotalRows() : 0));
}

void PhrasePicker::AcceptChoice() {
  const QModelIndex current = Listbox_DY->currentIndex();
  // A current index is not enough: it must also be selected, so a current row left after the
  // selection was cleared is refused.
  if (!current.isValid() || !Listbox_DY->selectionModel()->isSelected(current)) {
    Warn(this, QStringLiteral("没有选择短语"));
    return;
  }
  // The phrase itself, not the entry cut at its first TAB: a group name
  // holding a TAB would otherwise leak into the text.
  PickedPhrase = Q(list_->Model()->Stored(current.row(), "XXNR"));
  // Stored CRLF becomes the single "\n" the header promises; lone CR is kept.
  PickedPhrase.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  accept();
}

} // namespace smevo::ui
