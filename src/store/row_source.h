// The rows of one list statement, handed over in blocks so that a list of a
// million rows shows its first screenful without reading the rest.
//
// A store module describes a list as a ListQuery (statement text with :NAME
// parameters, the values, the columns read, the statement's own order); a
// RowSource runs it on one connection and hands the rows over block by block.
// Every list window, the list export and the CLI's listings read through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "store/database.h"

namespace smevo {

// A value bound to a :NAME parameter.
using BindValue = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct SortKey {
  std::string column; // one of the query's columns
  bool descending = false;

  bool operator==(const SortKey&) const = default;
};

struct ListQuery {
  // One SELECT without ORDER BY. Values go only through :NAME parameters.
  std::string select;
  // Parameter names without the colon; each must appear in `select`.
  std::vector<std::pair<std::string, BindValue>> bindings;
  // The result columns read, in this order: plain identifiers (letters,
  // digits, '_'), each a column of `select`'s result. An order may name only
  // these.
  std::vector<std::string> columns;
  // The column that names a row (a GUID, a code); empty when there is none.
  std::string key;
  // The statement's own order (used until a title click, and again after
  // every new query).
  std::vector<SortKey> order;
};

// Rows read in one go: every cell as text (NULL reads as ""), stored
// compactly, as a list that is scrolled to its end holds a million of them:
// the texts back to back in one buffer, each behind its length, and per
// cell only where its text starts. A cell equal to the one above it in the
// same column is kept once (the status rows of one send share their
// content, time and result).
class RowBlock {
public:
  explicit RowBlock(std::size_t columns = 0) : columns_(columns) {}

  std::size_t Rows() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
  std::size_t Columns() const { return columns_; }
  std::string_view Cell(std::size_t row, std::size_t column) const;
  // Appends one row; `cells` holds exactly Columns() texts.
  void AddRow(const std::vector<std::string_view>& cells);
  // Gives back the room reserved for more rows (a block kept for long).
  void Compact();
  // Heap bytes held (for the benchmark's figures).
  std::size_t Bytes() const { return text_.capacity() + cells_.capacity() * sizeof(std::uint32_t); }

private:
  std::size_t columns_;
  std::string text_;                 // per distinct cell: its length (7 bits a byte, low first), its text
  std::vector<std::uint32_t> cells_; // where each cell's length starts in text_
};

// How a stored cell is shown and exported.
struct CellFormat {
  enum class Kind {
    Text,     // as stored
    DateTime, // "yyyy-mm-dd hh:mm:ss" as stored, the date alone when the time is 00:00:00
    Names,    // a code shown by its name (`names`); a code without a name as stored
    OneLine,  // every CR LF replaced by ";" (numbers kept one per line)
  };
  Kind kind = Kind::Text;
  std::map<std::string, std::string, std::less<>> names;

  std::string Apply(std::string_view stored) const;
};

class RowSource {
public:
  static constexpr std::size_t kBlockRows = 256;

  // Checks the query's column names and order; runs nothing yet. The
  // connection must outlive the source and be used on this thread only.
  RowSource(Database& db, ListQuery query);

  const ListQuery& Query() const { return query_; }
  const std::vector<std::string>& Columns() const { return query_.columns; }
  // Index of a column among Columns() (case-insensitive); -1 when not there.
  int ColumnIndex(std::string_view name) const;
  // Index of the key column; -1 when the query names none.
  int KeyIndex() const { return key_; }

  // Runs the statement from its first row in its own order, or in the given
  // one (each key a column of the query; std::invalid_argument otherwise).
  // Throws DatabaseError when the statement fails.
  void Open();
  void Open(std::vector<SortKey> order);
  const std::vector<SortKey>& Order() const { return order_; }

  // The next rows, at most maxRows; fewer only at the end. Throws
  // DatabaseError.
  RowBlock Fetch(std::size_t maxRows = kBlockRows);
  // Every row has been handed over (or nothing is open).
  bool AtEnd() const { return atEnd_; }
  // Rows handed over since Open.
  std::int64_t Fetched() const { return fetched_; }

  // Ends the read at once, releasing its snapshot of the store (an open read
  // holds back the store's write-ahead log). The next Fetch runs the
  // statement again and continues after the rows already handed over,
  // provided the last of them is still in the same place; otherwise
  // Changed() becomes true and Fetch hands over nothing more.
  void Release();
  bool Changed() const { return changed_; }

  // The number of rows of the statement (SELECT COUNT(*) over it).
  std::int64_t Count();

  // Runs the statement anew in the current order and hands every row to
  // `sink`, block by block, from the first (the rows handed over by Fetch
  // play no part). The blocks hold the given columns in that order (each a
  // column of the query; std::invalid_argument otherwise), or all of them
  // when none are given. Returns the number of rows.
  std::int64_t ForEachBlock(const std::function<void(const RowBlock&)>& sink,
                            const std::vector<std::string>& columns = {}, std::size_t blockRows = kBlockRows);

private:
  std::string OrderedSql(const std::vector<SortKey>& order, const std::vector<std::string>& columns) const;
  Statement PrepareBound(const std::string& sql);
  static RowBlock ReadBlock(Statement& st, std::size_t columns, std::size_t maxRows, bool& end);
  bool Resume();

  Database& db_;
  ListQuery query_;
  int key_ = -1;
  std::vector<SortKey> order_;
  std::optional<Statement> statement_;
  bool atEnd_ = true;
  bool changed_ = false;
  std::int64_t fetched_ = 0;
  std::vector<std::string> lastRow_; // the last row handed over, to check a resume
};

// A column-title click under the process-wide flag TitleSortAscending:
// descending when the flag is set (and clears it), ascending otherwise (and
// sets it), so the direction alternates across every list of the program.
SortKey TitleClickOrder(std::string column);

} // namespace smevo
