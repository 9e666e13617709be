/*
 * Opens an import file as a Workbook. The file is opened once, a stream is copied into an
 * anonymous memory file up to kMaxFileBytes, and the first bytes decide where it goes: a compound
 * (.xls) or zip (.xlsx) workbook goes to the separate sheet reader process, and a .csv is read
 * here. ColumnNames and ReadRows both walk a sheet through ForEachRow, taking the first row as
 * column names and the rest as data. A stop flag, when one is given, is checked while a stream is
 * being copied.
 */
#include "importing/workbook.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include <cctype>
#include <cstdint>
#include <vector>

#include "importing/import_input.h"
#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"
#include "importing/workbook_process.h"

namespace smevo {

// Zero-based index, one-based name: index 2 gives "F3".
std::string importing_detail::BlankColumnName(std::size_t index) { return "F" + std::to_string(index + 1); }

// The first sheet with exactly this name; an unknown name throws instead of giving an index.
std::size_t Workbook::SheetIndex(const std::string& sheet) const {
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    if (sheets_[i] == sheet) return i;
  throw WorkbookError("工作簿中没有数据表“" + sheet + "”");
}

std::vector<std::string> Workbook::ColumnNames(const std::string& sheet) {
  const std::size_t index = SheetIndex(sheet);
  std::vector<std::string> names;
  bool any = false;
  ForEachRow(index, [&](const WorkbookRow& row) {
    any = true;
    // Only the first row is kept. This callback returns false after it, while the callback in
    // ReadRows returns true for every row.
    names = row;
    return false;
  });
  // A sheet with no rows, or whose first row has no cells, cannot give column names.
  if (!any || names.empty()) throw WorkbookError("数据表“" + sheet + "”没有数据");
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].empty()) names[i] = importing_detail::BlankColumnName(i);
  return names;
}

void Workbook::ReadRows(const std::string& sheet, const std::function<void(const WorkbookRow&)>& row) {
  const std::size_t index = SheetIndex(sheet);
  bool first = true;
  ForEachRow(index, [&](const WorkbookRow& cells) {
    // The first row holds the column names and is never passed on.
    if (first)
      first = false;
    else
      row(cells);
    return true;
  });
}

std::string NumberCellText(double value) {
  // Whole numbers below 1e17 are printed without a fraction, so 13800138000.0 reads "13800138000"
  // and not in exponent form; "-0" is shown as "0".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e17) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return std::strcmp(buf, "-0") == 0 ? "0" : buf;
  }
  std::ostringstream out;
  // The classic locale keeps '.' as the decimal point; with 15 significant digits, 0.1 prints as
  // "0.1".
  out.imbue(std::locale::classic());
  out.precision(15);
  out << value;
  return out.str();
}

void importing_detail::ThrowStopped() { throw WorkbookError("已取消读取工作簿"); }

namespace {

using workbook_limits::kMaxFileBytes;

bool EndsWithCsv(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".csv";
}

[[noreturn]] void TooLarge(const std::string& path) {
  throw WorkbookError("文件太大（超过 " + workbook_limits::Megabytes(kMaxFileBytes) + "），无法读取：" +
                      path);
}

// A pipe or device read once into an anonymous file, up to the size limit.
UniqueFd CopyToAnonymousFile(const UniqueFd& in, const std::string& path, const std::atomic<bool>* stop) {
  UniqueFd copy(::memfd_create("smevo-workbook", MFD_CLOEXEC));
  if (!copy.Valid()) throw WorkbookError(std::string("无法读取文件：") + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    importing_detail::CheckStop(stop);
    pollfd p{in.Get(), POLLIN, 0};
    // Each poll waits at most 100 ms, so the stop flag is checked again even while the writer
    // sends nothing.
    if (::poll(&p, 1, 100) == 0) continue; // nothing yet: look at the stop flag again
    const ssize_t n = ::read(in.Get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw WorkbookError("读取文件出错 " + path + "：" + std::strerror(errno));
    }
    if (n == 0) return copy;
    total += static_cast<std::uint64_t>(n);
    // The limit is checked before the chunk is written to the copy.
    if (total > kMaxFileBytes) TooLarge(path);
    if (const int e = copy.WriteAll(std::string_view(buf.data(), static_cast<std::size_t>(n))))
      throw WorkbookError(std::string("无法读取文件：") + std::strerror(e));
  }
}

// The file opened once: a plain file as it is (its size checked), anything
// else copied. Opening does not wait for a FIFO's writer.
UniqueFd OpenInput(const std::string& path, const std::atomic<bool>* stop) {
  // For a regular file the non-blocking flag is cleared again before the descriptor is returned. A
  // stream keeps the flag and is read with poll, retrying on EAGAIN.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) throw WorkbookError("无法打开文件 " + path + "：" + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw WorkbookError("无法打开文件 " + path + "：" + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw WorkbookError("不是文件：" + path);
  if (!S_ISREG(st.st_mode)) return CopyToAnonymousFile(fd, path, stop);
  // Only a regular file's size is known in advance; a stream is measured while it is copied.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) TooLarge(path);
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

enum class Signature { Empty, Compound, Zip, Other };

// pread at offset 0 leaves the descriptor's position unchanged for whoever reads from it next.
Signature FileSignature(const UniqueFd& fd) {
  unsigned char head[8] = {};
  ssize_t got;
  while ((got = ::pread(fd.Get(), head, sizeof head, 0)) < 0 && errno == EINTR) {
  }
  static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // When nothing can be read, as with an empty file, the result is Empty, and OpenWorkbook refuses
  // that even for a .csv name.
  if (got <= 0) return Signature::Empty;
  if (got == 8 && std::memcmp(head, kCompound, 8) == 0) return Signature::Compound;
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
      (head[3] == 4 || head[3] == 6))
    return Signature::Zip;
  return Signature::Other;
}

} // namespace

bool LooksLikeWorkbook(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  // Only regular files are sniffed, so a pipe is never read here and its bytes stay for the real
  // reader.
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const Signature s = FileSignature(fd);
  return s == Signature::Compound || s == Signature::Zip;
}

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path) { return OpenWorkbook(path, nullptr); }

std::unique_ptr<Workbook> OpenWorkbook(const std::string& path, const std::atomic<bool>* stop) {
  UniqueFd fd = OpenInput(path, stop);
  switch (FileSignature(fd)) {
  case Signature::Empty: throw WorkbookError("文件是空的：" + path);
  case Signature::Compound:
    return importing_detail::OpenInReaderProcess(importing_detail::DefaultSheetReader(), std::move(fd),
                                                 WorkbookKind::Xls, stop);
  case Signature::Zip:
    return importing_detail::OpenInReaderProcess(importing_detail::DefaultSheetReader(), std::move(fd),
                                                 WorkbookKind::Xlsx, stop);
  case Signature::Other: break;
  }
  // A .csv name is considered only when the bytes match neither workbook signature.
  if (EndsWithCsv(path)) return importing_detail::OpenCsv(std::move(fd), path, stop);
  throw WorkbookError("不是EXCEL工作簿：" + path);
}

std::unique_ptr<Workbook> OpenWorkbook(const ImportInput& input) {
  // The input was read once already (a pipe is a private copy by now) and
  // its kind sniffed from those bytes; a workbook still goes to the sheet
  // reader process, a .csv to the reader here under the name it was given.
  if (!input.IsWorkbook() && !input.NamedCsv()) throw WorkbookError("不是EXCEL工作簿：" + input.Name());
  // The path is opened again; when it is a regular file, which includes a private copy, its size
  // is checked against kMaxFileBytes.
  UniqueFd fd = OpenInput(input.Path(), nullptr);
  // The sniffed kind wins over the name, so a workbook named .csv still goes to the reader
  // process.
  switch (input.Kind()) {
  case InputKind::Xls:
    return importing_detail::OpenInReaderProcess(importing_detail::DefaultSheetReader(), std::move(fd),
                                                 WorkbookKind::Xls, nullptr);
  case InputKind::Xlsx:
    return importing_detail::OpenInReaderProcess(importing_detail::DefaultSheetReader(), std::move(fd),
                                                 WorkbookKind::Xlsx, nullptr);
  case InputKind::Other: break;
  }
  return importing_detail::OpenCsv(std::move(fd), input.Name(), nullptr);
}

} // namespace smevo
