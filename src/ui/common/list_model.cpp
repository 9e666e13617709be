/*
 * Implements the paged list model: a RowSource runs the query and hands out RowBlocks, which are
 * appended to blocks_, with blockStarts_ recording each block's first row. SetQuery, Refresh, sort
 * and Reopen all rebuild inside a model reset through Open, which reads only the first block. The
 * view then pulls further blocks through canFetchMore and fetchMore. SetQuery and Refresh throw on
 * failure, while failures in fetch, sort or reopen are reported through readFailed.
 */
#include "ui/common/list_model.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "app/error.h"

namespace smevo::ui {

namespace {

QString Detail(const std::exception& e) {
  // The type name and message are joined as returned, with no separator added here.
  return QString::fromUtf8(ErrorTypeName(e)) + QString::fromUtf8(e.what());
}

bool IsFile(const std::string& path) {
  // Only a named file gets a second connection; an empty path, ":memory:" or a "file:" URI keeps
  // reading through the store itself.
  return !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
}

} // namespace

ListModel::ListModel(Database& store, std::vector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), store_(store), columns_(std::move(columns)) {
  if (IsFile(store_.Path())) reader_ = std::make_unique<Database>(store_.Path());
}

ListModel::~ListModel() = default;

int ListModel::ColumnOfField(std::string_view field) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].field == field) return static_cast<int>(i);
  }
  return -1;
}

void ListModel::SetQuery(ListQuery query) {
  // The source is built and every shown column checked before the reset starts, so a missing
  // column throws while the current rows stay untouched.
  auto source = std::make_unique<RowSource>(reader_ ? *reader_ : store_, std::move(query));
  std::vector<std::size_t> map;
  for (const ListColumn& column : columns_) {
    int index = source->ColumnIndex(column.field);
    if (index < 0) throw std::invalid_argument("the list query has no column " + column.field);
    map.push_back(static_cast<std::size_t>(index));
  }
  // The swap happens inside the reset, and the old source lives until then.
  ResetToStatementOrder([&] {
    source_ = std::move(source);
    sourceColumns_ = std::move(map);
  });
}

void ListModel::Refresh() {
  if (source_) ResetToStatementOrder({});
}

void ListModel::ResetToStatementOrder(const std::function<void()>& replaceSource) {
  beginResetModel();
  if (replaceSource) replaceSource(); // inside the reset: views see old rows or new, never a mix
  // Any title sort is dropped; the statement's own order applies again.
  sortColumn_ = -1;
  try {
    Open(source_->Query().order);
  } catch (...) {
    // The reset is ended before rethrowing so views are never left mid-reset; Open has already
    // cleared the rows, so the list shows empty.
    endResetModel();
    throw;
  }
  endResetModel();
}

void ListModel::Clear() {
  beginResetModel();
  source_.reset();
  blocks_.clear();
  blockStarts_.clear();
  rows_ = 0;
  total_.reset();
  sortColumn_ = -1;
  endResetModel();
}

// Needs a source and reads only one block; if that block is the whole result, total_ is known
// without a count (a 40-row result in one block sets it to 40).
void ListModel::Open(const std::vector<SortKey>& order) {
  blocks_.clear();
  blockStarts_.clear();
  rows_ = 0;
  total_.reset();
  source_->Open(order);
  RowBlock first = source_->Fetch();
  // An empty result leaves blockStarts_ empty and rows_ at 0, so CellAt is never reached.
  if (first.Rows() == 0) return;
  blockStarts_.push_back(0);
  rows_ = static_cast<int>(first.Rows());
  blocks_.push_back(std::move(first));
  if (source_->AtEnd()) total_ = rows_;
}

void ListModel::AppendBlock() {
  RowBlock block = source_->Fetch();
  if (source_->Changed()) {
    // Rows moved under the released read: show the statement afresh.
    QTimer::singleShot(0, this, &ListModel::Reopen);
    return;
  }
  const int count = static_cast<int>(block.Rows());
  if (count > 0) {
    // Rows are appended at the end: a block of 50 after 100 rows inserts rows 100 to 149 and
    // records 100 as its start.
    beginInsertRows({}, rows_, rows_ + count - 1);
    blockStarts_.push_back(rows_);
    blocks_.push_back(std::move(block));
    rows_ += count;
    endInsertRows();
  }
  if (source_->AtEnd()) total_ = rows_;
}

void ListModel::Reopen() {
  // Runs from the timer, so it rechecks that a source still exists and still reports a change; the
  // current order is kept through Order().
  if (!source_ || !source_->Changed()) return;
  beginResetModel();
  QString failure;
  try {
    Open(source_->Order());
  } catch (const std::exception& e) {
    failure = Detail(e);
  }
  endResetModel();
  if (!failure.isEmpty()) emit readFailed(failure);
}

void ListModel::sort(int column, Qt::SortOrder) {
  if (!source_ || column < 0 || column >= static_cast<int>(columns_.size())) return;
  // The order asked for by the view is ignored; TitleClickOrder picks both the key and the
  // direction.
  const SortKey key = TitleClickOrder(columns_[static_cast<std::size_t>(column)].field);
  beginResetModel();
  QString failure;
  try {
    Open({key});
    sortColumn_ = column;
    sortOrder_ = key.descending ? Qt::DescendingOrder : Qt::AscendingOrder;
  } catch (const std::exception& e) {
    // On failure the rows are cleared and sortColumn_ goes back to -1.
    blocks_.clear();
    blockStarts_.clear();
    rows_ = 0;
    sortColumn_ = -1;
    failure = Detail(e);
  }
  endResetModel();
  if (!failure.isEmpty()) emit readFailed(failure);
}

std::int64_t ListModel::TotalRows() {
  if (!source_) return 0;
  // Count runs at most once per opened statement; Open and Clear reset total_, and reaching the
  // end fills it from rows_.
  if (!total_) total_ = source_->Count();
  return *total_;
}

std::string_view ListModel::CellAt(int row, std::size_t sourceColumn) const {
  // The block before the first start greater than `row` holds it; with starts {0, 50, 100}, row 73
  // gives block 1 and local row 23. `row` must lie in 0 to rows_-1.
  auto it = std::upper_bound(blockStarts_.begin(), blockStarts_.end(), row);
  const std::size_t block = static_cast<std::size_t>(it - blockStarts_.begin()) - 1;
  return blocks_[block].Cell(static_cast<std::size_t>(row - blockStarts_[block]), sourceColumn);
}

std::string ListModel::Stored(int row, std::string_view field) const {
  if (!source_ || row < 0 || row >= rows_) return {};
  const int index = source_->ColumnIndex(field);
  return index < 0 ? std::string() : std::string(CellAt(row, static_cast<std::size_t>(index)));
}

std::string ListModel::Key(int row) const {
  if (!source_ || source_->KeyIndex() < 0 || row < 0 || row >= rows_) return {};
  return std::string(CellAt(row, static_cast<std::size_t>(source_->KeyIndex())));
}

int ListModel::FindKey(std::string_view key, int searchRows) {
  if (!source_ || source_->KeyIndex() < 0 || key.empty()) return -1;
  const auto keyColumn = static_cast<std::size_t>(source_->KeyIndex());
  int row = 0;
  while (true) {
    // `searchRows` caps the scan even when more rows exist; with 50-row blocks, a limit of 200
    // reads at most four blocks.
    for (; row < rows_ && row < searchRows; ++row) {
      if (CellAt(row, keyColumn) == key) return row;
    }
    if (row >= searchRows || !canFetchMore({})) return -1;
    fetchMore({});
    if (row >= rows_) return -1; // nothing more came
  }
}

void ListModel::Release() {
  if (source_) source_->Release();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= static_cast<int>(columns_.size()))
    return {};
  const ListColumn& column = columns_[static_cast<std::size_t>(index.column())];
  if (role == Qt::TextAlignmentRole) return static_cast<int>(column.alignment);
  if (role != Qt::DisplayRole) return {};
  if (column.text) return column.text(*this, index.row());
  // sourceColumns_ maps the display column to the query's column, since the two orders can differ.
  std::string_view cell = CellAt(index.row(), sourceColumns_[static_cast<std::size_t>(index.column())]);
  if (column.format.kind == CellFormat::Kind::Text)
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
  return QString::fromUtf8(column.format.Apply(cell));
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers number rows from 1.
  if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(section)].title;
  if (role == Qt::TextAlignmentRole) return static_cast<int>(Qt::AlignCenter); // titles are centred
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool ListModel::canFetchMore(const QModelIndex& parent) const {
  // Only the top level fetches, and only until the source reports its end.
  return !parent.isValid() && source_ && !source_->AtEnd();
}

void ListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  try {
    AppendBlock();
  } catch (const std::exception& e) {
    // A failure here becomes a signal because the view makes this call; rows already shown stay.
    emit readFailed(Detail(e));
  }
}

} // namespace smevo::ui
