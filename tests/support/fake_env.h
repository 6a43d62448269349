// The environment of the tests: a clock the test sets, sleeps that return at once and are
// recorded, launches that are recorded and answered as the test says (never run unless asked),
// and the real files with the faults the test chooses (a file that vanishes, one that cannot
// be read). Minutes of a worker's pauses run in microseconds and can be checked afterwards.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

class FakeEnv : public RealEnv {
 public:
  explicit FakeEnv(time_t start = 1781258400) : now(start) {}

  // ---- clock and sleeper
  std::atomic<time_t> now;
  std::function<void(int ms)> onSleep;  // called by every sleep (may change the world meanwhile)
  std::atomic<bool> sleepResult{true};  // false: sleeps act as if shutdown had been requested

  time_t Now() override { return now.load(); }
  // The forward-only clock goes with the test's clock, to the second.
  long long MonotonicMs() override { return static_cast<long long>(now.load()) * 1000; }
  void SetNow(time_t t) { now = t; }

  // Returns at once: false once shutdown was requested (or sleepResult says so).
  bool Sleep(int ms) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleptMs_ += ms;
      if (sleeps_.size() < 100000) sleeps_.push_back(ms);
    }
    if (onSleep) onSleep(ms);
    return sleepResult.load() && !IsShutdownRequested();
  }
  // Every pause so far, in order.
  std::vector<int> Sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }
  void ClearSleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.clear();
  }
  long long SleptMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleptMs_;
  }

  // ---- launches
  struct Launch {
    std::string commandLine;
    bool waited;  // RunCommandAndWait (through the shell, waited for) or LaunchNoWait
    int waitMs;   // the wait asked for (waited launches)
    bool operator==(const Launch& o) const {
      return commandLine == o.commandLine && waited == o.waited && waitMs == o.waitMs;
    }
  };
  std::atomic<bool> launchResult{true};  // what LaunchNoWait answers
  std::atomic<int> waitResult{0};        // what RunCommandAndWait answers: a starter's exit
                                         // status, kLaunchFailed or kLaunchStillRunning
  std::atomic<bool> runLaunches{false};  // true: launches are run for real (and recorded)

  bool LaunchNoWait(const char* commandLine) override {
    Record({commandLine ? commandLine : "", false, 0});
    return runLaunches ? RealEnv::LaunchNoWait(commandLine) : launchResult.load();
  }
  int RunCommandAndWait(const char* commandLine, int waitMs) override {
    Record({commandLine ? commandLine : "", true, waitMs});
    return runLaunches ? RealEnv::RunCommandAndWait(commandLine, waitMs) : waitResult.load();
  }
  // Every launch so far, in order.
  std::vector<Launch> Launches() {
    std::lock_guard<std::mutex> lock(mutex_);
    return launches_;
  }
  void ClearLaunches() {
    std::lock_guard<std::mutex> lock(mutex_);
    launches_.clear();
  }

  // ---- files: real, unless the test's fault says otherwise for a call on a path
  enum class FileCall { kStatus, kRemove, kFind, kMakeDirectory, kRead };
  enum class FileFault {
    kNone,        // the real call
    kMissing,     // not there: status, read, remove and find fail as for a missing file
    kUnreadable,  // the file is there but cannot be read (read only; other calls are real)
  };
  // Asked before every file call; set it before any worker runs.
  std::function<FileFault(FileCall call, const std::string& path)> fileFault;

  bool FileStatus(const std::string& path, FileInfo* info) override {
    if (Fault(FileCall::kStatus, path) == FileFault::kMissing) return false;
    return RealEnv::FileStatus(path, info);
  }
  bool RemoveFile(const std::string& path) override {
    if (Fault(FileCall::kRemove, path) == FileFault::kMissing) return false;
    return RealEnv::RemoveFile(path);
  }
  int FindFiles(const std::string& dir, const char* suffix,
                std::vector<std::string>* names) override {
    if (Fault(FileCall::kFind, dir) == FileFault::kMissing) {
      names->clear();
      return -1;
    }
    return RealEnv::FindFiles(dir, suffix, names);
  }
  bool MakeDirectory(const std::string& path) override {
    if (Fault(FileCall::kMakeDirectory, path) != FileFault::kNone) return false;
    return RealEnv::MakeDirectory(path);
  }
  FileRead ReadFile(const std::string& path, std::string* content) override {
    switch (Fault(FileCall::kRead, path)) {
      case FileFault::kMissing:
        content->clear();
        return FileRead::kMissing;
      case FileFault::kUnreadable:
        content->clear();
        return FileRead::kUnreadable;
      case FileFault::kNone:
        break;
    }
    return RealEnv::ReadFile(path, content);
  }

 private:
  void Record(const Launch& launch) {
    std::lock_guard<std::mutex> lock(mutex_);
    launches_.push_back(launch);
  }
  FileFault Fault(FileCall call, const std::string& path) {
    return fileFault ? fileFault(call, path) : FileFault::kNone;
  }

  std::mutex mutex_;
  std::vector<int> sleeps_;
  long long sleptMs_ = 0;
  std::vector<Launch> launches_;
};

// Installs a FakeEnv for the lifetime of the object.
class ScopedFakeEnv {
 public:
  explicit ScopedFakeEnv(time_t now = 1781258400) : env(now) { SetEnv(&env); }
  ~ScopedFakeEnv() { SetEnv(nullptr); }
  FakeEnv env;
};
