// A file named for an import, readable as often as its readers need.
//
// Deciding what a file is (a workbook or text) and then reading it opens it
// more than once. A regular file allows that; a pipe (`<(seq ...)`), a named
// FIFO, a terminal or standard input gives its bytes only once. Such an input
// is read once, whole, into a private temporary file (owner-only, removed
// with the ImportInput), and every reader opens that copy; its kind is
// sniffed from the bytes that were read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace smevo {

enum class InputKind { Xls, Xlsx, Other };

class ImportInput {
public:
  // Most bytes read from an input that is not a regular file.
  static constexpr std::uint64_t kMaxStreamBytes = 256ull << 20;

  // A regular file is read where it is; anything else is copied first.
  // Throws IoError (missing, a directory, unreadable, or a stream longer
  // than kMaxStreamBytes).
  static ImportInput Open(const std::string& path);
  // Bytes already read (standard input), under a name for messages.
  static ImportInput FromBytes(std::string_view bytes, std::string name);

  ImportInput(ImportInput&& other) noexcept;
  ImportInput& operator=(ImportInput&&) = delete;
  ImportInput(const ImportInput&) = delete;
  ImportInput& operator=(const ImportInput&) = delete;
  ~ImportInput();

  // The file the readers open: the original, or the copy.
  const std::string& Path() const { return path_; }
  // The name as given.
  const std::string& Name() const { return name_; }
  // From the first bytes: a compound file (.xls), a zip archive (.xlsx), or
  // anything else.
  InputKind Kind() const { return kind_; }
  bool IsWorkbook() const { return kind_ != InputKind::Other; }
  // The name ends in ".csv" (any case): read as a sheet by column names.
  bool NamedCsv() const;

private:
  ImportInput(std::string path, std::string name, bool copy);

  std::string path_;
  std::string name_;
  bool copy_ = false;
  InputKind kind_ = InputKind::Other;
};

} // namespace smevo
