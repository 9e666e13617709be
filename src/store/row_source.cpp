/*
 * Reads a list statement in blocks. RowSource checks the query's columns and order when
 * constructed, wraps the caller's SELECT in an outer SELECT with bracketed column names and an
 * ORDER BY, binds the :NAME values, and steps the statement into RowBlocks. A RowBlock keeps
 * length-prefixed texts in one string and one offset per cell, and reuses an offset when a cell
 * repeats the one above. Fetch records how many rows it handed over and the last of them, so after
 * Release drops the statement, Resume can rerun it, skip that many rows and check that the last
 * one still matches.
 */
#include "store/row_source.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "app/error.h"
#include "app/globals.h"

namespace smevo {

namespace {

// Case is folded byte by byte with toupper, so "sjhm" matches "SJHM"; names of different lengths
// never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Letters, digits and '_', not starting with a digit: such a name can stand
// in brackets in statement text without any escaping.
bool IsPlainIdentifier(std::string_view name) {
  // Casting to unsigned char keeps bytes above 0x7F valid arguments for isdigit and isalnum.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The statement text without trailing blanks and ';'.
std::string_view Body(std::string_view select) {
  // Example: "SELECT a FROM t; \n" gives "SELECT a FROM t". Text made only of blanks and ';' gives
  // an empty view. The trim lets the text sit inside the parentheses of an outer SELECT.
  std::size_t end = select.find_last_not_of(" \t\r\n;");
  return end == std::string_view::npos ? std::string_view{} : select.substr(0, end + 1);
}

} // namespace

// -------------------------------------------------------------------- RowBlock

std::string_view RowBlock::Cell(std::size_t row, std::size_t column) const {
  // Decodes the prefix AddRow wrote, 7 bits a byte, low group first, a set high bit meaning
  // another byte follows. Example: bytes 0xAC 0x02 give 44 + (2 << 7) = 300, and the text starts
  // right after them. Nothing checks that row and column are in range.
  std::size_t at = cells_[row * columns_ + column];
  std::size_t size = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(text_[at++]);
    size |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return std::string_view(text_).substr(at, size);
}

void RowBlock::AddRow(const std::vector<std::string_view>& cells) {
  if (cells.size() != columns_) throw std::invalid_argument("RowBlock: wrong number of cells");
  const std::size_t rows = Rows();
  for (std::size_t c = 0; c < columns_; ++c) {
    std::string_view cell = cells[c];
    // A cell equal to the one in the row above reuses that row's offset, so a repeated value costs
    // only its four bytes in cells_.
    if (rows > 0 && Cell(rows - 1, c) == cell) {
      cells_.push_back(cells_[(rows - 1) * columns_ + c]);
      continue;
    }
    // Offsets are uint32, so the whole buffer must stay within that range. The 10 covers the
    // longest prefix, since a 64-bit size needs at most ten 7-bit groups.
    if (text_.size() + cell.size() + 10 > std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("RowBlock: block too large");
    cells_.push_back(static_cast<std::uint32_t>(text_.size()));
    std::size_t size = cell.size();
    // Example: size 300 writes 0xAC (low group 44 with the high bit set), then 0x02. Size 0 writes
    // a single 0x00, so an empty cell still has a prefix.
    do {
      const auto low = static_cast<char>(size & 0x7F);
      size >>= 7;
      text_.push_back(size > 0 ? static_cast<char>(low | 0x80) : low);
    } while (size > 0);
    text_.append(cell);
  }
}

void RowBlock::Compact() {
  text_.shrink_to_fit();
  cells_.shrink_to_fit();
}

// ------------------------------------------------------------------ CellFormat

std::string CellFormat::Apply(std::string_view stored) const {
  switch (kind) {
  case Kind::Text: break;
  case Kind::DateTime: {
    constexpr std::string_view kMidnight = " 00:00:00";
    // The value must be exactly 19 characters with " 00:00:00" from position 10, so "yyyy-mm-dd
    // 00:00:00" shows as "yyyy-mm-dd". Any other time or length falls through unchanged.
    if (stored.size() == 19 && stored.substr(10) == kMidnight) return std::string(stored.substr(0, 10));
    break;
  }
  case Kind::Names: {
    auto it = names.find(stored);
    if (it != names.end()) return it->second;
    break;
  }
  case Kind::OneLine: {
    std::string joined;
    joined.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      // Only a CR followed by LF becomes ';', and both bytes are consumed. A lone CR or LF is
      // copied as it is. Example: "a\r\nb\n" gives "a;b\n".
      if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') {
        joined += ';';
        ++i;
      } else {
        joined += stored[i];
      }
    }
    return joined;
  }
  }
  // Text, and any DateTime or Names value that did not match, comes back exactly as stored.
  return std::string(stored);
}

// ------------------------------------------------------------------- RowSource

RowSource::RowSource(Database& db, ListQuery query) : db_(db), query_(std::move(query)) {
  // Names are checked here because OrderedSql pastes them between brackets without escaping.
  if (query_.columns.empty()) throw std::invalid_argument("list query without columns");
  for (const std::string& column : query_.columns) {
    if (!IsPlainIdentifier(column)) throw std::invalid_argument("list column is not a plain name: " + column);
  }
  if (!query_.key.empty()) {
    key_ = ColumnIndex(query_.key);
    if (key_ < 0) throw std::invalid_argument("list key is not one of its columns: " + query_.key);
  }
  for (SortKey& key : query_.order) {
    int index = ColumnIndex(key.column);
    if (index < 0) throw std::invalid_argument("list order is not one of its columns: " + key.column);
    // Each order key takes the declared spelling, so ORDER BY text is built only from names
    // already checked.
    key.column = query_.columns[static_cast<std::size_t>(index)];
  }
  // Nothing runs yet. statement_ stays empty and atEnd_ stays true until Open succeeds.
  order_ = query_.order;
}

int RowSource::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < query_.columns.size(); ++i) {
    if (SameName(query_.columns[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string RowSource::OrderedSql(const std::vector<SortKey>& order,
                                  const std::vector<std::string>& columns) const {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ',';
    sql += '[' + columns[i] + ']';
  }
  // Example: columns A,B with order B descending give "SELECT [A],[B] FROM (\n…\n) ORDER BY [B]
  // DESC". The newlines keep a trailing -- comment in the body from swallowing the closing
  // parenthesis.
  sql += " FROM (\n";
  sql += Body(query_.select);
  sql += "\n)";
  for (std::size_t i = 0; i < order.size(); ++i) {
    sql += i == 0 ? " ORDER BY " : ", ";
    sql += '[' + order[i].column + ']';
    if (order[i].descending) sql += " DESC";
  }
  return sql;
}

Statement RowSource::PrepareBound(const std::string& sql) {
  Statement st = db_.Prepare(sql);
  // Every statement prepared here gets all the query's bindings, since Open, Resume, Count and
  // ForEachBlock each prepare their own.
  for (const auto& [name, value] : query_.bindings) {
    if (std::holds_alternative<std::nullptr_t>(value))
      st.BindNull(name);
    else if (const auto* number = std::get_if<std::int64_t>(&value))
      st.Bind(name, *number);
    else
      st.Bind(name, std::string_view(std::get<std::string>(value)));
  }
  return st;
}

void RowSource::Open() { Open(query_.order); }

void RowSource::Open(std::vector<SortKey> order) {
  for (SortKey& key : order) {
    int index = ColumnIndex(key.column);
    if (index < 0) throw std::invalid_argument("not a column of this list: " + key.column);
    key.column = query_.columns[static_cast<std::size_t>(index)]; // the declared spelling, never outside text
  }
  // State is cleared before preparing, so if Prepare throws, the source is left closed: no
  // statement, AtEnd true, nothing fetched.
  statement_.reset();
  atEnd_ = true;
  changed_ = false;
  fetched_ = 0;
  lastRow_.clear();
  order_ = std::move(order);
  statement_.emplace(PrepareBound(OrderedSql(order_, query_.columns)));
  atEnd_ = false;
}

RowBlock RowSource::ReadBlock(Statement& st, std::size_t columns, std::size_t maxRows, bool& end) {
  RowBlock block(columns);
  std::vector<std::string> texts(columns);
  std::vector<std::string_view> cells(columns);
  end = false;
  // end becomes true only when Step finds no row. A block that fills to maxRows leaves it false
  // even when no row follows, so the next read may return an empty block.
  while (block.Rows() < maxRows) {
    if (!st.Step()) {
      end = true;
      break;
    }
    for (std::size_t c = 0; c < columns; ++c) {
      // texts owns a copy of each column, so the views in cells stay valid until AddRow has copied
      // them into the block.
      texts[c] = st.Text(static_cast<int>(c));
      cells[c] = texts[c];
    }
    block.AddRow(cells);
  }
  block.Compact();
  return block;
}

bool RowSource::Resume() {
  // The rerun starts from the first row. It steps past fetched_ − 1 rows, steps once more onto the
  // last row handed over, and compares it column by column with lastRow_. Example: after 512 rows
  // it skips 511, checks row 512, and leaves the statement before row 513.
  statement_.emplace(PrepareBound(OrderedSql(order_, query_.columns)));
  bool same = true;
  if (fetched_ > 0) {
    for (std::int64_t i = 0; i + 1 < fetched_ && same; ++i)
      same = statement_->Step();
    same = same && statement_->Step();
    for (std::size_t c = 0; same && c < lastRow_.size(); ++c)
      same = statement_->Text(static_cast<int>(c)) == lastRow_[c];
  }
  // Fewer rows than before, or a different last row, ends the list; Changed() then stays true
  // until the next Open.
  if (!same) {
    statement_.reset();
    changed_ = true;
    atEnd_ = true;
  }
  return same;
}

RowBlock RowSource::Fetch(std::size_t maxRows) {
  // A finished or closed source, or maxRows of 0, yields an empty block with the query's column
  // count.
  if (atEnd_ || maxRows == 0) return RowBlock(query_.columns.size());
  bool end = false;
  RowBlock block(query_.columns.size());
  try {
    // statement_ is empty here only after Release, so the read resumes first. If the rows have
    // moved, the empty block is returned.
    if (!statement_ && !Resume()) return block;
    block = ReadBlock(*statement_, query_.columns.size(), maxRows, end);
  } catch (...) {
    // A failed read ends the list where it stands.
    statement_.reset();
    // Later Fetch calls then return empty blocks, while fetched_ and lastRow_ keep the rows handed
    // over before the failure.
    atEnd_ = true;
    throw;
  }
  // Dropping the statement as soon as the end is reached releases the read's snapshot of the store
  // at once.
  if (end) {
    statement_.reset();
    atEnd_ = true;
  }
  const std::size_t rows = block.Rows();
  fetched_ += static_cast<std::int64_t>(rows);
  // lastRow_ changes only when a block has rows, so it always holds the row that Resume checks.
  if (rows > 0) {
    lastRow_.resize(block.Columns());
    for (std::size_t c = 0; c < block.Columns(); ++c)
      lastRow_[c] = block.Cell(rows - 1, c);
  }
  return block;
}

void RowSource::Release() { statement_.reset(); }

std::int64_t RowSource::Count() {
  Statement st = PrepareBound("SELECT COUNT(*) FROM (\n" + std::string(Body(query_.select)) + "\n)");
  // An aggregate yields one row; the 0 covers a Step that finds none.
  std::int64_t count = st.Step() ? st.Int(0) : 0;
  st.Reset();
  return count;
}

std::int64_t RowSource::ForEachBlock(const std::function<void(const RowBlock&)>& sink,
                                     const std::vector<std::string>& columns, std::size_t blockRows) {
  if (blockRows == 0) blockRows = kBlockRows;
  std::vector<std::string> read;
  for (const std::string& column : columns) {
    const int index = ColumnIndex(column);
    if (index < 0) throw std::invalid_argument("not a column of this list: " + column);
    read.push_back(
        query_.columns[static_cast<std::size_t>(index)]); // the declared spelling, never outside text
  }
  // Asking for no columns reads all of the query's columns.
  if (read.empty()) read = query_.columns;
  Statement st = PrepareBound(OrderedSql(order_, read));
  std::int64_t total = 0;
  bool end = false;
  // The loop stops at the statement's end or on an empty block, which follows a block that filled
  // exactly at the last row, so sink never receives an empty block.
  while (!end) {
    RowBlock block = ReadBlock(st, read.size(), blockRows, end);
    if (block.Rows() == 0) break;
    total += static_cast<std::int64_t>(block.Rows());
    sink(block);
  }
  st.Reset();
  return total;
}

SortKey TitleClickOrder(std::string column) {
  // Descending when set (then cleared), ascending otherwise (then set).
  const bool wasSet = TitleSortAscending.load();
  // wasSet becomes the returned key's descending flag, and its negation is stored for the next
  // click.
  TitleSortAscending.store(!wasSet);
  return SortKey{std::move(column), wasSet};
}

} // namespace smevo
