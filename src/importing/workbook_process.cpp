/*
 * Reads .xls and .xlsx workbooks in a separate sheet-reader process and turns its framed output
 * back into a Workbook. ProcessWorkbook starts one ReaderRun per request. Its constructor runs
 * "sheets" once to fill the sheet names, and each ForEachRow runs "rows INDEX"; every run gets the
 * same open file as its standard input. ReaderRun buffers the pipe, checks the stop flag and the
 * wall-clock deadline while it waits, and kills and reaps the child whenever a read is abandoned.
 * On the child's side, RunSheetReader sets resource limits, reads with the in-process readers and
 * writes frames through FrameWriter, ending with one 'D' or one 'E' frame.
 */
#include "importing/workbook_process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "importing/workbook_formats.h"
#include "importing/workbook_limits.h"

// The child is given the parent's environment through this.
extern char** environ;

namespace smevo::importing_detail {
namespace {

using Clock = std::chrono::steady_clock;
using namespace workbook_limits;

// Each frame starts with one of these tag bytes; the parent treats any other tag as a garbled
// answer.
constexpr char kSheetFrame = 'S';
constexpr char kRowFrame = 'R';
constexpr char kErrorFrame = 'E';
constexpr char kDoneFrame = 'D';

[[noreturn]] void Unreadable(const std::string& reason) { throw WorkbookError("无法读取工作簿：" + reason); }

// One run of the reader process: started with the file as its standard
// input, its output read through a pipe with the wall-clock limit and the
// stop flag in view; killed and reaped by the destructor if still running.
class ReaderRun {
public:
  // The deadline is fixed here, so one wall-clock limit covers spawning, every Fill and the final
  // Wait. limitSeconds_ only feeds messages: a 120000 ms limit reads as 120.
  ReaderRun(const SheetReaderCommand& command, int file, const std::vector<std::string>& args,
            const std::atomic<bool>* stop)
      : stop_(stop), deadline_(Clock::now() + command.wallLimit),
        limitSeconds_(command.wallLimit.count() / 1000) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of other programs this process starts; the dup2 file action
    // gives the child a copy of the write end without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) Unreadable(std::string("无法启动读取程序：") + std::strerror(errno));
    out_ = UniqueFd(fds[0]);
    // The parent holds the write end only until the constructor ends. After that the child is the
    // only writer, so its exit makes read return 0 in Fill.
    UniqueFd write(fds[1]);
    // The argument order is the program, then the command's own args, then this run's args ("xls"
    // or "xlsx", the command, an index).
    std::vector<std::string> argv{command.program};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv)
      raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file, 0);
    posix_spawn_file_actions_adddup2(&actions, write.Get(), 1);
    // Nothing else of this process (databases, sockets) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The program path is used as given (posix_spawn, not posix_spawnp), so there is no PATH
    // search.
    const int rc = ::posix_spawn(&pid_, command.program.c_str(), &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno. Clearing pid_ keeps the
    // destructor and Stop from signalling anything.
    if (rc != 0) {
      pid_ = -1;
      Unreadable("无法启动读取程序 " + command.program + "：" + std::strerror(rc));
    }
  }
  // Covers an early return and any exception: the child is killed and reaped, so no zombie is
  // left. After Stop or Wait, pid_ is -1 and this does nothing.
  ~ReaderRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ReaderRun(const ReaderRun&) = delete;
  ReaderRun& operator=(const ReaderRun&) = delete;

  // Blocks, through Fill, until exactly `size` bytes have been copied out of the 64 KB buffer, or
  // throws.
  void Read(void* to, std::size_t size) {
    char* p = static_cast<char*>(to);
    while (size > 0) {
      if (have_ == used_) Fill();
      const std::size_t n = std::min(size, have_ - used_);
      std::memcpy(p, buf_ + used_, n);
      used_ += n, p += n, size -= n;
    }
  }
  // Little-endian, as FrameWriter::U32 writes it: the bytes 01 00 00 00 give 1.
  std::uint32_t U32() {
    unsigned char b[4];
    Read(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  std::string Text(std::uint64_t limit) {
    const std::uint32_t size = U32();
    // The length is checked before anything is allocated, so a garbled length cannot make the
    // parent reserve up to 4 GB.
    if (size > limit) Garbled();
    std::string text(size, '\0');
    Read(text.data(), size);
    return text;
  }
  // An 'E' frame's message, thrown as it is.
  [[noreturn]] void Refused() { throw WorkbookError(Text(kMaxElementBytes)); }
  [[noreturn]] void Garbled() {
    // The child is killed before the throw instead of waiting for the destructor.
    Stop();
    Unreadable("读取程序的回答无法识别");
  }
  // After 'D': the child should end by itself.
  void Finish() { Wait(); }

private:
  // Each poll waits at most 100 ms, so the stop flag and the deadline are checked at least that
  // often while the child is silent. With 250 ms left, poll waits 100; with 30 left, it waits 30.
  void Fill() {
    for (;;) {
      CheckStopFlag();
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) {
        Stop();
        Unreadable("读取超过 " + std::to_string(limitSeconds_) + " 秒，已停止");
      }
      pollfd p{out_.Get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (ready < 0 && errno != EINTR) Unreadable(std::string("读取出错：") + std::strerror(errno));
      // A timeout or EINTR loops back and checks the flag and the deadline again.
      if (ready <= 0) continue;
      const ssize_t n = ::read(out_.Get(), buf_, sizeof buf_);
      if (n < 0) {
        if (errno == EINTR) continue;
        Unreadable(std::string("读取出错：") + std::strerror(errno));
      }
      // Ended reaps the child first, so a crash is reported by its signal or exit status rather
      // than only as an early end.
      if (n == 0) Ended(); // the child closed its output before the end
      have_ = static_cast<std::size_t>(n);
      used_ = 0;
      return;
    }
  }
  void CheckStopFlag() {
    // The child is killed before the throw, so a cancelled read leaves nothing running.
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
      Stop();
      ThrowStopped();
    }
  }
  void Stop() {
    // Because pid_ is cleared, a second Stop, or the destructor afterwards, does nothing.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // Waits for the child's end (within the wall-clock limit) and says how
  // it ended when that was not a plain exit 0.
  void Wait() {
    int status = 0;
    for (;;) {
      // WNOHANG with 5 ms sleeps, instead of a blocking wait, keeps the stop flag and the deadline
      // in force. A waitpid error other than EINTR clears pid_ and returns as if the child had
      // exited normally.
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (r < 0 && errno != EINTR) {
        pid_ = -1;
        return;
      }
      CheckStopFlag();
      if (Clock::now() >= deadline_) {
        Stop();
        Unreadable("读取超过 " + std::to_string(limitSeconds_) + " 秒，已停止");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // pid_ is cleared before any throw below, so the destructor never signals a reaped pid.
    pid_ = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFSIGNALED(status)) {
      const int sig = WTERMSIG(status);
      // SIGXCPU comes when the child's soft processor limit passes. A SIGKILL seen here did not
      // come from this parent, because Stop reaps without reaching this point; the child's hard
      // processor limit can cause it.
      if (sig == SIGXCPU)
        Unreadable("读取用时超过限制（处理器时间 " + std::to_string(kReaderCpuSeconds) + " 秒），已停止");
      if (sig == SIGKILL) Unreadable("读取程序被强行终止（用时或内存超过限制）");
      Unreadable("读取程序异常终止（信号 " + std::to_string(sig) + "），文件可能已损坏");
    }
    // Examples are exit status 3 from FrameWriter's failed write and status 2 from a usage error.
    Unreadable("读取程序异常退出（状态 " + std::to_string(WEXITSTATUS(status)) + "），文件可能已损坏");
  }
  [[noreturn]] void Ended() {
    Wait();
    Unreadable("读取程序没有读完就结束了");
  }

  const std::atomic<bool>* stop_;
  Clock::time_point deadline_;
  long long limitSeconds_;
  pid_t pid_ = -1;
  UniqueFd out_;
  char buf_[1 << 16];
  std::size_t have_ = 0, used_ = 0;
};

// Keeps the command and the file so that every request starts a fresh child; nothing read by one
// run is kept for the next.
class ProcessWorkbook : public Workbook {
public:
  ProcessWorkbook(const SheetReaderCommand& command, UniqueFd file, WorkbookKind kind,
                  const std::atomic<bool>* stop)
      : command_(command), file_(std::move(file)), kind_(kind), stop_(stop) {
    // Collects every 'S' frame until 'D'. An 'E' frame throws the child's own message. Finish then
    // still fails when the child crashes after 'D'.
    auto run = Start({"sheets"});
    for (;;) {
      char tag;
      run->Read(&tag, 1);
      if (tag == kDoneFrame) break;
      if (tag == kErrorFrame) run->Refused();
      if (tag != kSheetFrame) run->Garbled();
      sheets_.push_back(run->Text(kMaxElementBytes));
    }
    run->Finish();
  }
  WorkbookKind Kind() const override { return kind_; }

protected:
  // A row count above kMaxColumns, or cell text above kMaxRowBytes, is more than the child's
  // readers allow, so it is treated as garbled. `cells` is reused across rows.
  void ForEachRow(std::size_t sheetIndex, const std::function<bool(const WorkbookRow&)>& row) override {
    auto run = Start({"rows", std::to_string(sheetIndex)});
    WorkbookRow cells;
    for (;;) {
      char tag;
      run->Read(&tag, 1);
      if (tag == kDoneFrame) break;
      if (tag == kErrorFrame) run->Refused();
      if (tag != kRowFrame) run->Garbled();
      const std::uint32_t count = run->U32();
      if (count > kMaxColumns) run->Garbled();
      cells.resize(count);
      std::uint64_t bytes = 0;
      for (std::string& cell : cells) {
        cell = run->Text(kMaxRowBytes);
        bytes += cell.size();
        if (bytes > kMaxRowBytes) run->Garbled();
      }
      // Returning destroys `run`, whose destructor kills the child wherever it is.
      if (!row(cells)) return; // the child is killed: nothing more is needed
    }
    run->Finish();
  }

private:
  std::unique_ptr<ReaderRun> Start(std::vector<std::string> args) {
    // Any kind other than Xls goes to the child as "xlsx".
    args.insert(args.begin(), kind_ == WorkbookKind::Xls ? "xls" : "xlsx");
    return std::make_unique<ReaderRun>(command_, file_.Get(), args, stop_);
  }

  SheetReaderCommand command_;
  // Kept open for the workbook's lifetime, since every run is given it again.
  UniqueFd file_;
  WorkbookKind kind_;
  const std::atomic<bool>* stop_;
};

// ---------------------------------------------------------------- the child

// Frames to standard output, 64 KB at a time. A parent that stopped reading
// ends the child through SIGPIPE.
class FrameWriter {
public:
  // Flushing here sends the final 'D' or 'E' frame when `out` leaves RunSheetReader's scope.
  ~FrameWriter() { Flush(); }
  void Tag(char tag) { Put(&tag, 1); }
  void U32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Put(b, 4);
  }
  void Text(const std::string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    Put(text.data(), text.size());
  }
  void Flush() {
    const char* p = buf_.data();
    std::size_t left = buf_.size();
    while (left > 0) {
      const ssize_t n = ::write(1, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Any write error other than EINTR ends the child at once with status 3, running no
        // destructors.
        std::_Exit(3);
      }
      p += n, left -= static_cast<std::size_t>(n);
    }
    buf_.clear();
  }

private:
  // Frames may be split across flushes; the parent's Read puts them together again.
  void Put(const void* p, std::size_t n) {
    buf_.append(static_cast<const char*>(p), n);
    if (buf_.size() >= (1 << 16)) Flush();
  }
  std::string buf_;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The result of setrlimit is not checked.
void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  ::setrlimit(resource, &limit);
}

} // namespace

// SMEVO_SHEET_READER is used when it is set and not empty. Otherwise the reader sits beside the
// running executable: /opt/smevo/bin/smevo gives /opt/smevo/bin/smevo-sheet-reader. If readlink
// fails, the program is the bare name, which is relative to the current directory.
SheetReaderCommand DefaultSheetReader() {
  SheetReaderCommand command;
  command.wallLimit = std::chrono::seconds(kReaderWallSeconds);
  if (const char* named = std::getenv("SMEVO_SHEET_READER"); named && *named) {
    command.program = named;
    return command;
  }
  char self[PATH_MAX];
  // readlink does not write a terminating NUL, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  // Everything after the last '/' is erased, and the slash itself is kept.
  dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/') + 1);
  command.program = dir + "smevo-sheet-reader";
  return command;
}

std::unique_ptr<Workbook> OpenInReaderProcess(const SheetReaderCommand& command, UniqueFd file,
                                              WorkbookKind kind, const std::atomic<bool>* stop) {
  return std::make_unique<ProcessWorkbook>(command, std::move(file), kind, stop);
}

int RunSheetReader(int argc, char** argv) {
  // Limits first, before a byte of the file is read. AddressSanitizer's
  // shadow memory is reserved address space, so its builds go without the
  // address-space limit.
  SetLimit(RLIMIT_CORE, 0, 0);
  // The hard limit is one second above the soft one, so SIGXCPU arrives before the kill.
  SetLimit(RLIMIT_CPU, kReaderCpuSeconds, kReaderCpuSeconds + 1);
  if (!kAddressSanitizer) SetLimit(RLIMIT_AS, kReaderAddressSpaceBytes, kReaderAddressSpaceBytes);
  ::signal(SIGPIPE, SIG_DFL);

  const std::string kind = argc > 1 ? argv[1] : "";
  const std::string command = argc > 2 ? argv[2] : "";
  if ((kind != "xls" && kind != "xlsx") || (command != "sheets" && command != "rows") ||
      (command == "rows" && argc != 4)) {
    static const char usage[] = "smevo-sheet-reader (xls|xlsx) (sheets|rows INDEX) < WORKBOOK\n";
    if (::write(2, usage, sizeof usage - 1) < 0) return 2;
    return 2;
  }
  FrameWriter out;
  try {
    // The readers take a path, so standard input is named through /proc.
    const std::string path = "/proc/self/fd/0";
    std::unique_ptr<Workbook> book = kind == "xls" ? OpenXls(path) : OpenXlsx(path);
    if (command == "sheets") {
      for (const std::string& name : book->SheetNames()) {
        out.Tag(kSheetFrame);
        out.Text(name);
      }
    } else {
      const unsigned long index = std::strtoul(argv[3], nullptr, 10);
      // The index is checked here because the readers' ForEachRow indexes the sheet without
      // checking.
      if (index >= book->SheetNames().size()) throw WorkbookError("数据表不存在");
      // The callback always goes on: the child sends every row, and the parent ends the run by
      // killing it.
      RowAccess::ForEachRow(*book, index, [&](const WorkbookRow& row) {
        out.Tag(kRowFrame);
        out.U32(static_cast<std::uint32_t>(row.size()));
        for (const std::string& cell : row)
          out.Text(cell);
        return true;
      });
    }
    // 'D' is sent only after everything else. A failure partway sends 'E' after the rows already
    // written.
    out.Tag(kDoneFrame);
  } catch (const WorkbookError& e) {
    out.Tag(kErrorFrame);
    out.Text(e.what());
  } catch (const std::bad_alloc&) {
    out.Tag(kErrorFrame);
    out.Text("无法读取工作簿：读取时内存不足（超过 " + Megabytes(kReaderAddressSpaceBytes) +
             "），文件太大或已损坏");
  } catch (const std::exception& e) {
    out.Tag(kErrorFrame);
    out.Text(std::string("无法读取工作簿：") + e.what());
  }
  // The status is 0 even after 'E'; the parent learns of failure from the frame, not the exit
  // status.
  return 0;
}

} // namespace smevo::importing_detail
