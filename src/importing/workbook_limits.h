// The limits a workbook is read within, all in one place. A file beyond one
// is refused with a WorkbookError that says which limit it passed; nothing of
// it is handed over. They are far above what an office's lists need and keep
// a damaged or hostile file (a zip bomb, /dev/zero, one endless row) from
// exhausting memory or time:
//
//   file size               256 MB   .xls, .xlsx and .csv alike, counted as
//                                    read for anything that is not a plain file
//   inflated .xlsx part     512 MB   a sheet or the shared strings, read in pieces
//   part parsed whole        16 MB   the workbook part and the relationships
//   one XML element held     16 MB   one tag, one cell, one shared string
//   one row's text          256 MB   the cells' text added up (a CSV record too)
//   shared strings          256 MB   their text plus 32 bytes a string
//   cells in a row          16 384   Excel's column count
//   rows in a sheet      1 048 576   Excel's row count
//
// .xls and .xlsx files are read by a child process (see workbook_process.h),
// which also runs under an address-space limit of 2 GB and 60 s of processor
// time, and is killed after 120 s however busy it is.
#pragma once

#include <cstdint>
#include <string>

namespace smevo::workbook_limits {

inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxPartBytes = 512ull << 20;
inline constexpr std::uint64_t kMaxWholePartBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxElementBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxRowBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxSharedStringBytes = 256ull << 20;
inline constexpr std::uint64_t kSharedStringOverhead = 32;
inline constexpr std::size_t kMaxColumns = 16384;
inline constexpr std::size_t kMaxRows = 1048576;

inline constexpr std::uint64_t kReaderAddressSpaceBytes = 2ull << 30;
inline constexpr unsigned kReaderCpuSeconds = 60;
inline constexpr unsigned kReaderWallSeconds = 120;

// "256 MB": a limit as the messages name it.
inline std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

} // namespace smevo::workbook_limits
