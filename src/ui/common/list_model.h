// The one table model of the list windows: the rows of a RowSource, fetched
// a block at a time as the view scrolls (canFetchMore/fetchMore), shown
// through a column table, read-only, sorted by title clicks under the shared
// flag TitleSortAscending.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/row_source.h"

namespace smevo::ui {

class ListModel;

// One column of a list grid, in display order.
struct ListColumn {
  ListColumn(std::string field_, QString title_, int width_ = -1,
             Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter, CellFormat format_ = {})
      : field(std::move(field_)), title(std::move(title_)), width(width_), alignment(alignment_),
        format(std::move(format_)) {}

  std::string field; // a column of the list's query
  QString title;     // empty: no caption
  int width = -1;    // pixels; -1 leaves the grid's default
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  CellFormat format;
  // A text made from several fields of the row (a picker's entry, "SJHM
  // KHXM"), in place of `field` formatted; `field` still names a column of
  // the query.
  std::function<QString(const ListModel& model, int row)> text = {};
};

class ListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // The rows are read through a connection of the model's own to the same
  // store file, opened here on the UI thread: a read left open between
  // fetches holds a snapshot, and on `store` itself that snapshot would make
  // the next write on `store` fail once any other connection had written.
  ListModel(Database& store, std::vector<ListColumn> columns, QObject* parent = nullptr);
  ~ListModel() override;

  const std::vector<ListColumn>& Columns() const { return columns_; }
  // The display column of a field; -1 when the grid does not show it.
  int ColumnOfField(std::string_view field) const;

  // Runs a new statement in its own order and shows its first block. Throws
  // DatabaseError (the list is then empty) and std::invalid_argument (a
  // shown column or the key missing from the query).
  void SetQuery(ListQuery query);
  // The current statement again, in its own order (rows added or deleted
  // since show). Throws DatabaseError; the list is then empty.
  void Refresh();
  // No statement, no rows.
  void Clear();
  bool HasQuery() const { return source_ != nullptr; }

  // A title click: the rows of the statement in the clicked column's order,
  // descending when TitleSortAscending is set (which clears it), ascending
  // otherwise (which sets it). `order` is not used. A failure empties the
  // list and is reported through readFailed.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // The column of the last title click and its direction; -1 when the list
  // is in its statement's own order.
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortDirection() const { return sortOrder_; }

  // Rows of the whole statement: counted once per query (or known when
  // everything was fetched), without reading the rows.
  std::int64_t TotalRows();
  // A cell as stored (not formatted) by field name; empty when out of range.
  std::string Stored(int row, std::string_view field) const;
  // The key of a row (the query's key column); empty without one.
  std::string Key(int row) const;
  // The row holding `key`, looking through the first `searchRows` rows and
  // fetching blocks as needed; -1 when not there.
  int FindKey(std::string_view key, int searchRows);

  // The statement's reader, in the list's current order (the export reads
  // through it); null without a query.
  RowSource* Source() { return source_.get(); }
  // Ends the read under the list (its snapshot of the store); a later
  // fetch continues where the list stands.
  void Release();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

signals:
  // Reading failed after the statement was opened (a fetch, a title click);
  // the list keeps what it had (a sort: nothing). `detail` is the error's
  // type name followed by its message.
  void readFailed(const QString& detail);

private:
  void Open(const std::vector<SortKey>& order); // within a model reset
  // A model reset that reads the statement in its own order from the top;
  // `replaceSource` (may be empty) swaps the source within the reset.
  void ResetToStatementOrder(const std::function<void()>& replaceSource);
  void AppendBlock(); // one block, with row insertion signals
  void Reopen();      // the rows moved under a released read
  std::string_view CellAt(int row, std::size_t sourceColumn) const;

  Database& store_;
  std::unique_ptr<Database> reader_;
  std::vector<ListColumn> columns_;
  std::vector<std::size_t> sourceColumns_; // display column -> source column
  std::unique_ptr<RowSource> source_;
  std::vector<RowBlock> blocks_;
  std::vector<int> blockStarts_; // first row of each block
  int rows_ = 0;
  std::optional<std::int64_t> total_;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace smevo::ui
