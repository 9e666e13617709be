/*
 * Builds the common list page: a header band or a bare tool row, a filter row, grids over
 * ListModel stacked in one list area with one visible at a time, and a count line. MakeGrid
 * connects each grid's model resets so that the current row is restored and the sort indicator and
 * count line are refreshed. The count line gets its text from the page's countText_ function,
 * given CurrentRow and TotalRows of the shown grid. Query, requery, delete and export all act on
 * the shown grid's model and turn failures into message boxes. Hiding the page releases every
 * grid's open read.
 */
#include "ui/common/list_page.h"

#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

#include "ui/common/first_show.h"
#include "ui/common/wait_window.h"

namespace smevo::ui {
namespace {

// The column of an entry list: at least as wide as the list, and as wide as
// the widest entry read so far, measured as rows arrive (a TAB counted as
// eight blanks), so the list scrolls sideways to it.
class EntryWidth final : public QObject {
public:
  // Parented to the list, so it is deleted with it; it follows the model's resets and insertions
  // and the viewport's resizes.
  explicit EntryWidth(QTableView* list) : QObject(list), list_(list) {
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
      // A reset forgets the old width and measures every row now held; with no rows, Measure(0,
      // -1) loops zero times and only applies the viewport width.
      widest_ = 0;
      Measure(0, list_->model()->rowCount() - 1);
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { Measure(first, last); });
    // Each viewport resize reapplies the width, so the column never gets narrower than the visible
    // area.
    list->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) Apply();
    // Returning false lets the resize go on to the viewport as usual.
    return false;
  }

private:
  void Measure(int first, int last) {
    const QFontMetrics metrics = list_->fontMetrics();
    for (int row = first; row <= last; ++row) {
      QString text = list_->model()->index(row, 0).data().toString();
      // replace changes only the local copy: "a\tb" is measured as "a", eight blanks, "b".
      widest_ = std::max(widest_, metrics.horizontalAdvance(text.replace(u'\t', QStringLiteral("        "))));
    }
    Apply();
  }
  // Example: widest 300 and viewport 200 give 308; widest 100 and viewport 400 give 400.
  void Apply() { list_->setColumnWidth(0, std::max(widest_ + 8, list_->viewport()->width())); }

  QTableView* list_;
  int widest_ = 0;
};

} // namespace

ListPage::ListPage(Database& store, const QString& title, QWidget* parent, const char* closeObjectName)
    : QWidget(parent), store_(store) {
  header_ = MakePageHeader(this, title, closeObjectName);
  toolRow_ = header_.toolRow;
  // Closing only hides the page, so hideEvent releases the reads while the filters and rows stay.
  connect(header_.close, &QToolButton::clicked, this, &QWidget::hide);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(4);
  layout->addWidget(header_.band);
  BuildBody(layout);
  // FormShow is virtual, and a call from the constructor would reach only this class's empty body;
  // deferring it to the first show reaches the derived page's override.
  OnFirstShow(this, [this] { FormShow(); });
}

// No header band here: header_ keeps its default value and no close button is connected.
ListPage::ListPage(Database& store, QWidget* parent) : QWidget(parent), store_(store) {
  toolRow_ = new QHBoxLayout;
  toolRow_->setContentsMargins(8, 4, 8, 0);
  toolRow_->setSpacing(6);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(4);
  layout->addLayout(toolRow_);
  BuildBody(layout);
  OnFirstShow(this, [this] { FormShow(); });
}

void ListPage::BuildBody(QVBoxLayout* layout) {
  filterRow_ = new QHBoxLayout;
  filterRow_->setContentsMargins(8, 4, 8, 0);
  filterRow_->setSpacing(6);
  listArea_ = new QVBoxLayout;
  listArea_->setContentsMargins(8, 4, 8, 0);
  listArea_->setSpacing(4);
  countLine_ = new QLabel(this);
  countLine_->setObjectName("Label_TJ");
  // Stays hidden until SetCountText supplies a text function.
  countLine_->hide();

  layout->addLayout(filterRow_);
  // Stretch 1 gives the grids all the spare height.
  layout->addLayout(listArea_, 1);
  auto* countRow = new QHBoxLayout;
  countRow->setContentsMargins(8, 0, 8, 0);
  countRow->addWidget(countLine_);
  countRow->addStretch(1);
  layout->addLayout(countRow);
}

// Null until the first grid is added, because shown_ is set by MakeGrid.
ListModel* ListPage::Model() const { return shown_ ? static_cast<ListModel*>(shown_->model()) : nullptr; }

int ListPage::CurrentRow() const {
  if (!shown_) return -1;
  const QModelIndex current = shown_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

std::string ListPage::CurrentKey() const {
  const int row = CurrentRow();
  // With no current row the key is empty, which makes DeleteCurrentRow return without asking.
  return row < 0 ? std::string() : Model()->Key(row);
}

std::int64_t ListPage::TotalRows() const {
  ListModel* model = Model();
  if (!model) return 0;
  // If the count query throws, the rows read so far are reported instead.
  try {
    return model->TotalRows();
  } catch (const std::exception&) {
    return model->rowCount();
  }
}

QTableView* ListPage::AddGrid(const char* objectName, std::vector<ListColumn> columns) {
  return MakeGrid(objectName, std::move(columns), true);
}

QTableView* ListPage::AddEntryList(const char* objectName, ListColumn entry) {
  // keepCurrentRow false: after each reset no row is made current.
  QTableView* list = MakeGrid(objectName, {std::move(entry)}, false);
  list->horizontalHeader()->hide();
  list->setShowGrid(false);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Owned by the list through its QObject parent; the pointer is not kept.
  new EntryWidth(list);
  return list;
}

QTableView* ListPage::MakeGrid(const char* objectName, std::vector<ListColumn> columns, bool keepCurrentRow) {
  auto* grid = new QTableView(this);
  grid->setObjectName(objectName);
  auto* model = new ListModel(store_, std::move(columns), grid);
  grid->setModel(model);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row height: one font line plus 6 pixels.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  QHeaderView* titles = grid->horizontalHeader();
  titles->setSectionsClickable(true);
  titles->setHighlightSections(false);
  titles->setDefaultAlignment(Qt::AlignCenter);
  for (std::size_t i = 0; i < model->Columns().size(); ++i) {
    // A negative width leaves that column at the view's default width.
    if (model->Columns()[i].width >= 0) grid->setColumnWidth(static_cast<int>(i), model->Columns()[i].width);
  }

  // A title click sorts under the shared flag; the indicator shows the
  // direction taken, and no indicator the statement's own order.
  connect(titles, &QHeaderView::sectionClicked, model, [model](int section) { model->sort(section); });

  // The current row survives every new reading of the list: the row of the
  // same key when it is among the rows up to one block past where it was,
  // otherwise the row at the same place (after a delete: the next one).
  auto kept = std::make_shared<std::pair<std::string, int>>();
  // Runs before the rows are dropped, while the old current index is still valid, and stores its
  // key and row for the reset handler below.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, grid, [grid, model, kept] {
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    *kept = {model->Key(row), row};
  });
  connect(model, &QAbstractItemModel::modelReset, this, [this, grid, model, titles, kept, keepCurrentRow] {
    // The indicator is shown only while the model has a sort column, so an unsorted statement
    // shows none.
    titles->setSortIndicatorShown(model->SortColumn() >= 0);
    if (model->SortColumn() >= 0) titles->setSortIndicator(model->SortColumn(), model->SortDirection());
    if (!keepCurrentRow) {
      // Entry lists skip row restoring; the count line is updated on the next event-loop turn,
      // after every handler of this reset has run.
      QTimer::singleShot(0, this, &ListPage::UpdateCountLine);
      return;
    }
    const int was = std::max(kept->second, 0);
    // The kept key is searched only in rows up to one block past its old place; an empty key skips
    // the search.
    int target =
        kept->first.empty() ? -1 : model->FindKey(kept->first, was + static_cast<int>(RowSource::kBlockRows));
    if (target < 0) {
      // Rows are fetched block by block until the old place exists or the statement has no more
      // rows.
      while (model->rowCount() <= was && model->canFetchMore({}))
        model->fetchMore({});
      // Example: old row 50 with only 30 rows gives row 29; an empty list gives -1, and no row is
      // made current.
      target = std::min(was, model->rowCount() - 1);
    }
    if (target >= 0) {
      grid->setCurrentIndex(model->index(target, 0));
      grid->scrollTo(model->index(target, 0));
    }
    QTimer::singleShot(0, this, &ListPage::UpdateCountLine);
  });
  // Queued, so the box opens after the model's current call has returned.
  connect(model, &ListModel::readFailed, this, &ListPage::ShowReadFailure, Qt::QueuedConnection);
  // The count line follows every move of the current row.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ListPage::UpdateCountLine);

  listArea_->addWidget(grid, 1);
  grids_.push_back(grid);
  // Only the first grid starts visible; later grids stay hidden until ShowGrid picks them.
  if (!shown_)
    shown_ = grid;
  else
    grid->hide();
  return grid;
}

void ListPage::ShowGrid(QTableView* grid) {
  for (QTableView* g : grids_)
    g->setVisible(g == grid);
  shown_ = grid;
  UpdateCountLine();
}

QPlainTextEdit* ListPage::AddFieldMemo(QTableView* grid, const char* objectName, std::string field) {
  auto* memo = new QPlainTextEdit(this);
  memo->setObjectName(objectName);
  memo->setReadOnly(true);
  // Four text lines tall plus 12 pixels of frame.
  memo->setMaximumHeight(memo->fontMetrics().height() * 4 + 12);
  auto* model = static_cast<ListModel*>(grid->model());
  // One lambda serves both connections; it captures the field by value.
  auto update = [memo, grid, model, field] {
    const QModelIndex current = grid->currentIndex();
    memo->setPlainText(current.isValid() ? QString::fromStdString(model->Stored(current.row(), field))
                                         : QString());
  };
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, memo, update);
  // Connected after MakeGrid's reset handler, so it runs after that handler has restored the
  // current row and reads the right row.
  connect(model, &QAbstractItemModel::modelReset, memo, update);
  listArea_->addWidget(memo);
  return memo;
}

void ListPage::SetCountText(std::function<QString(int, std::int64_t)> text) {
  countText_ = std::move(text);
  // An empty function hides the count line again.
  countLine_->setVisible(static_cast<bool>(countText_));
  UpdateCountLine();
}

void ListPage::UpdateCountLine() {
  // Without a text function the hidden label is left untouched.
  if (!countText_) return;
  countLine_->setText(countText_(CurrentRow(), TotalRows()));
}

void ListPage::ShowReadFailure(const QString& detail) {
  // detail comes from the model's readFailed signal.
  ShowBox(this, kTitleInfo, openFailurePrefix_ + detail, BoxIcon::Critical);
}

bool ListPage::RunQuery(ListQuery query) {
  ListModel* model = Model();
  // No grid yet: false with no box shown.
  if (!model) return false;
  try {
    model->SetQuery(std::move(query));
  } catch (const std::exception& e) {
    ShowFailure(this, openFailurePrefix_, e, kTitleInfo, BoxIcon::Critical);
    return false;
  }
  return true;
}

bool ListPage::Requery() {
  ListModel* model = Model();
  // Without a query there is nothing to read again: false with no box.
  if (!model || !model->HasQuery()) return false;
  try {
    model->Refresh();
  } catch (const std::exception& e) {
    ShowFailure(this, openFailurePrefix_, e, kTitleInfo, BoxIcon::Critical);
    return false;
  }
  return true;
}

void ListPage::DeleteCurrentRow(const DeleteAction& action) {
  const std::string key = CurrentKey();
  // Without a current row or without a remove function, nothing is asked.
  if (key.empty() || !action.remove) return;
  if (!AskOkCancel(this, action.question, action.title, action.icon)) return;
  try {
    action.remove(key);
  } catch (const std::exception& e) {
    if (!action.failurePrefix.isEmpty())
      ShowFailure(this, action.failurePrefix, e, kTitleInfo, BoxIcon::Critical);
    // A failed delete leaves the list as it is and does not query again.
    return;
  }
  // A failure of this requery shows the open-failure box.
  Requery();
}

void ListPage::ExportRows(const ExportAction& action) {
  ListModel* model = Model();
  // No source means no query has run, so there is nothing to write.
  if (!model || !model->Source()) return;
  const QString path = CurrentDialogs().SaveFileName(this, action.dialog);
  // An empty path means the save dialog was cancelled.
  if (path.isEmpty()) return;
  // Held in an optional so the notice can close before the failure box; on success it closes when
  // the function returns.
  std::optional<WaitNotice> wait(std::in_place, action.waitText);
  try {
    // The progress callback pumps non-input events, so the wait window keeps painting during a
    // long write.
    ExportToFile(*model->Source(), action.format, QFile::encodeName(path).toStdString(),
                 [&wait] { wait->Pump(); });
  } catch (const std::exception& e) {
    // Closes the wait window first so the error box does not open behind it.
    wait.reset();
    if (!action.failurePrefix.isEmpty())
      ShowFailure(this, action.failurePrefix, e, kTitleInfo, BoxIcon::Critical);
  }
}

void ListPage::hideEvent(QHideEvent* event) {
  // A hidden page holds no read open: the store's log is not held back while
  // the operator works elsewhere. Scrolling on later continues where it was.
  for (QTableView* grid : grids_)
    static_cast<ListModel*>(grid->model())->Release();
  QWidget::hideEvent(event);
}

} // namespace smevo::ui
