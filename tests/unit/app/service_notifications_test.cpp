// The keep-alive as the service manager receives it: WATCHDOG=1 on every look while the workers
// make progress, none once a worker hangs past its bound (a status call on the INI file made to
// hang at the Env seam), one event log line naming it, and keep-alives again once it goes on.
#include "app/service_notifications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/service_health.h"
#include "platform/paths/paths.h"
#include "platform/sys/service_manager.h"
#include "platform/sys/shutdown.h"
#include "tests/support/event_log_reader.h"
#include "tests/support/fake_env.h"
#include "tests/support/notify_socket.h"
#include "tests/support/temp_dir.h"
#include "watchdog/host_table_monitor.h"

namespace {

// The monitor's pause between its looks at dedurevad.ini.
constexpr long long kMonitorPauseMs = 3000;

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_.path() + "/log").c_str(), 0755);
    SetLogDirectory((dir_.path() + "/log/").c_str());
    SetWindowsDirectory(dir_.path());
    WriteFileText(dir_.File("dedurevad.ini"), "[Config]\n");
    setenv("NOTIFY_SOCKET", manager_.Name().c_str(), 1);
    TakeServiceManagerEnvironment();
    // The status call on dedurevad.ini hangs while hang_ is set, as on a server whose disk
    // stopped answering.
    fake_.env.fileFault = [this](FakeEnv::FileCall call, const std::string& path) {
      if (call == FakeEnv::FileCall::kStatus && path.find("dedurevad.ini") != std::string::npos) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (hang_) {
          hanging_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return !hang_; });
          hanging_ = false;
          changed_.notify_all();
        }
      }
      return FakeEnv::FileFault::kNone;
    };
    fake_.env.onSleep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    g_bRunning = 1;
    monitor_ = std::thread([] {
      WorkerProgressScope progress("IniMonitorThread");
      IniMonitorThread();
    });
    // Under the rule before the first look: a time far ahead finds it late.
    while (LateWorkers(1LL << 61) != "IniMonitorThread")
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    Hang(false);
    g_bRunning = 0;
    RequestShutdown();
    monitor_.join();
    ResetShutdownForTesting();
    g_bRunning = 1;
    unsetenv("NOTIFY_SOCKET");
    TakeServiceManagerEnvironment();
    SetLogDirectory("log\\");
  }
  void Hang(bool hang) {
    std::unique_lock<std::mutex> lock(mutex_);
    hang_ = hang;
    changed_.notify_all();
    changed_.wait(lock, [this, hang] { return hanging_.load() == hang; });
  }
  // Moves the clock on by ms and lets the monitor, unless it hangs, take its next look.
  void Advance(long long ms) {
    fake_.env.SetNow(fake_.env.Now() + ms / 1000);
    long long now = fake_.env.MonotonicMs();
    // It has looked since the clock moved once its time reaches a whole bound beyond now.
    for (int i = 0;
         i < 2000 && !hanging_ && !LateWorkers(now + kMonitorPauseMs + kProgressStepMs).empty();
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<std::string> Log() { return WithoutTimes(ReadEventLog(dir_.path() + "/log")); }

  TempDir dir_;
  NotifySocket manager_{dir_.path()};
  ScopedFakeEnv fake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hang_ = false;
  std::atomic<bool> hanging_{false};
  std::thread monitor_;
};

TEST_F(KeepAliveTest, KeepAliveStopsWhileAWorkerHangsPastItsBoundAndResumesAfter) {
  // Healthy: an hour of looks, each answered by a keep-alive.
  for (int look = 0; look < 60; ++look) {
    Advance(60000);
    ASSERT_TRUE(KeepAlivePass()) << "look " << look;
    EXPECT_EQ(manager_.Receive(2000), "WATCHDOG=1") << "look " << look;
  }
  // The monitor hangs in its look at the file: within its bound the keep-alive goes on...
  Hang(true);
  Advance(kMonitorPauseMs + kProgressStepMs - 1000);
  EXPECT_TRUE(KeepAlivePass());
  EXPECT_EQ(manager_.Receive(2000), "WATCHDOG=1");
  // ...and once the bound has passed, no look sends one.
  for (int look = 0; look < 5; ++look) {
    Advance(2000);
    EXPECT_FALSE(KeepAlivePass()) << "look " << look;
  }
  EXPECT_EQ(manager_.Receive(200), "");
  EXPECT_EQ(CountLines(Log(),
                       "0, , No progress from IniMonitorThread: keep-alive to the "
                       "service manager withheld"),
            1);
  // It goes on: the next look after its report sends a keep-alive again.
  Hang(false);
  Advance(1000);
  EXPECT_TRUE(KeepAlivePass());
  EXPECT_EQ(manager_.Receive(2000), "WATCHDOG=1");
  EXPECT_EQ(CountLines(Log(), "0, , Every worker makes progress again: keep-alive resumed"), 1);
}

}  // namespace
