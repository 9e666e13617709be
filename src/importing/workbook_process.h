// Inside src/importing only: .xls and .xlsx workbooks are read by a child
// process, the sheet reader (smevo-sheet-reader, installed beside the
// programs), so that a crafted file can crash or exhaust only that process.
//
// The child is started with posix_spawn (no copy of a multi-threaded Qt
// program's address space, no fork handlers), gets the file as its standard
// input and writes frames to its standard output, a pipe:
//   'S' u32 length, bytes            a sheet name (the "sheets" command)
//   'R' u32 count, count x (u32 length, bytes)
//                                    a row's cells, from the sheet's first row
//   'E' u32 length, bytes            a WorkbookError's message; the end
//   'D'                              done
// Numbers are little-endian. The child sets its own limits before it reads
// (address space, processor time, no core file; workbook_limits.h); the parent
// kills it when the wall-clock limit passes, when the stop flag is set or when
// the caller has read enough. A child that dies without 'E' or 'D' becomes
// the WorkbookError "无法读取工作簿：" and a short reason.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/fileio.h"
#include "importing/workbook.h"

namespace smevo::importing_detail {

// The program the parent runs and how long a run may take.
struct SheetReaderCommand {
  std::string program;           // a path; see SheetReaderProgram
  std::vector<std::string> args; // before the reader's own arguments
  std::chrono::milliseconds wallLimit{std::chrono::seconds(120)};
};

// The sheet reader: SMEVO_SHEET_READER when set (the build tree's tests and
// benchmarks name it so), else smevo-sheet-reader beside the running program.
SheetReaderCommand DefaultSheetReader();

// The workbook in `file` (an open file, read from its start) of `kind` (Xls
// or Xlsx), read by a child process. `stop`, when
// given, ends a read under way (WorkbookError "已取消读取工作簿").
std::unique_ptr<Workbook> OpenInReaderProcess(const SheetReaderCommand& command, UniqueFd file,
                                              WorkbookKind kind, const std::atomic<bool>* stop);

// The child's side: reads the workbook on standard input as argv says
// ("xls"|"xlsx", "sheets" | "rows" INDEX) and writes frames to standard
// output. Returns the exit status.
int RunSheetReader(int argc, char** argv);

} // namespace smevo::importing_detail
