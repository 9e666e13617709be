#include "services/timed_worker.h"

#include <pthread.h>
#include <sched.h>
#include <thread>

#include "app/daylog.h"
#include "app/error.h"
#include "app/globals.h"
#include "store/database.h"
#include "store/schema.h"

namespace smevo {
namespace {

void LogQuietly(int code, const std::string& text) noexcept {
  try {
    WriteLog(code, text);
  } catch (...) {
    // A worker has nowhere else to report to.
  }
}

void LowerToIdlePriority() noexcept {
  sched_param param{};
  param.sched_priority = 0;
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

} // namespace

void WorkerTracker::Begin() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void WorkerTracker::End() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  done_.notify_all();
}

int WorkerTracker::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void WorkerTracker::Wait() const {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

bool WorkerTracker::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

TDSDXThread::TDSDXThread(std::string guid, std::string content, std::string numbers)
    : guid_(std::move(guid)), content_(std::move(content)), numbers_(std::move(numbers)) {}

TDSDXThread::Outcome TDSDXThread::Execute() noexcept {
  try {
    std::unique_ptr<Database> db;
    try {
      db = OpenStore(ConnectionString.Get());
    } catch (const std::exception& e) {
      LogQuietly(1, "连接数据库错误：" + ErrorTypeName(e) + e.what());
      return Outcome::ConnectionFailed;
    }
    try {
      Statement st = db->Prepare("UPDATE DXZX SET FSBZ=0 WHERE GUID=:GUID");
      st.Bind("GUID", guid_);
      return st.Execute() > 0 ? Outcome::Updated : Outcome::NoSuchRow;
    } catch (const std::exception&) {
      // The row stays pending; a later scan window may still cover it.
      return Outcome::Failed;
    }
  } catch (const std::exception& e) {
    LogQuietly(0, "发生错误：" + ErrorTypeName(e) + "：" + e.what());
  } catch (...) {
    LogQuietly(0, "发生错误：未知错误");
  }
  return Outcome::Failed;
}

void TDSDXThread::Start(std::string guid, std::string content, std::string numbers,
                        std::shared_ptr<WorkerTracker> tracker) {
  auto worker = std::make_unique<TDSDXThread>(std::move(guid), std::move(content), std::move(numbers));
  if (tracker) tracker->Begin();
  try {
    std::thread([worker = std::move(worker), tracker]() mutable {
      LowerToIdlePriority();
      worker->Execute();
      worker.reset();
      if (tracker) tracker->End();
    }).detach();
  } catch (...) {
    if (tracker) tracker->End();
    throw;
  }
}

} // namespace smevo
