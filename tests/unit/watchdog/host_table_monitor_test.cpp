// Tests of the host table monitor: the file time of dedurevad.ini is compared in whole seconds,
// every change (also back in time) is reported once, and the thread tells the window.
#include "watchdog/host_table_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/controller_globals.h"
#include "core/notifier.h"
#include "tests/unit/watchdog/watchdog_test_support.h"

namespace {

// Send records msg as it is and Post records msg + 0x1000, so a test can tell posted messages from
// sent ones.
class RecordingWindow : public Notifier {
 public:
  std::vector<unsigned> sent;
  void Send(unsigned msg) override { sent.push_back(msg); }
  void Post(unsigned msg) override { sent.push_back(msg + 0x1000); }
  void Stop() override {}
};

class MonitorTest : public WatchdogTest {
 protected:
  // Every test starts from a file whose time is second 1700000000, the baseline the changes below
  // are compared against.
  void SetUp() override {
    WatchdogTest::SetUp();
    WriteIni("[Config]\r\nWDogIntervalMin=1\r\n");
    SetTime(1700000000);
  }
  void TearDown() override {
    // The window of a test is a local of that test, so the global must not outlive it.
    g_hMainWnd = nullptr;
    WatchdogTest::TearDown();
  }
  void SetTime(time_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    // Sets both access and modification time of the INI file to the given second and nanosecond.
    ASSERT_EQ(utimensat(AT_FDCWD, IniPath().c_str(), times, 0), 0);
  }
};

TEST_F(MonitorTest, EveryChangeOfTheWholeSecondIsReportedOnce) {
  IniFileWatch watch;
  StartIniFileWatch(&watch, IniPath().c_str());
  EXPECT_FALSE(IniFileChanged(&watch));
  // 1700000000.9 s truncates to the same whole second, so no change is seen.
  SetTime(1700000000, 900000000);  // same second
  EXPECT_FALSE(IniFileChanged(&watch));
  SetTime(1700000005);
  EXPECT_TRUE(IniFileChanged(&watch));
  EXPECT_FALSE(IniFileChanged(&watch));
  // A jump back to 1600000000 differs from the last time seen, so it counts once too.
  SetTime(1600000000);  // earlier counts as well
  EXPECT_TRUE(IniFileChanged(&watch));
  EXPECT_FALSE(IniFileChanged(&watch));
}

// While the file is missing the last time seen stays, so a file back with second 1700000000 is no
// change, but 1700000001 is.
TEST_F(MonitorTest, MissingFileKeepsTheLastTime) {
  IniFileWatch watch;
  StartIniFileWatch(&watch, IniPath().c_str());
  std::string text = ReadIni();
  ASSERT_EQ(unlink(IniPath().c_str()), 0);
  EXPECT_FALSE(IniFileChanged(&watch));
  WriteIni(text);
  SetTime(1700000000);  // back with the time last seen: no change
  EXPECT_FALSE(IniFileChanged(&watch));
  SetTime(1700000001);
  EXPECT_TRUE(IniFileChanged(&watch));
}

TEST_F(MonitorTest, FileCreatedAfterTheStartIsReported) {
  ASSERT_EQ(unlink(IniPath().c_str()), 0);
  IniFileWatch watch;
  StartIniFileWatch(&watch, IniPath().c_str());
  EXPECT_FALSE(IniFileChanged(&watch));
  WriteIni("[Config]\r\n");
  EXPECT_TRUE(IniFileChanged(&watch));
  EXPECT_FALSE(IniFileChanged(&watch));
}

TEST_F(MonitorTest, ThreadTellsTheWindowAtStartAndAtEachChange) {
  RecordingWindow window;
  g_hMainWnd = &window;
  int sleeps = 0;
  // The hook runs after each 3000 ms wait: waits 1 and 3 change the time and wait 5 ends the loop,
  // so one message at start plus two changes makes three.
  env_.onSleep = [&](int) {
    ++sleeps;
    if (sleeps == 1) SetTime(1700000100);
    if (sleeps == 3) SetTime(1700000200);
    if (sleeps == 5) g_bRunning = 0;
  };
  IniMonitorThread();
  EXPECT_EQ(env_.Sleeps(), (std::vector<int>{3000, 3000, 3000, 3000, 3000}));
  EXPECT_EQ(window.sent,
            (std::vector<unsigned>{WM_HOSTS_CHANGED, WM_HOSTS_CHANGED, WM_HOSTS_CHANGED}));
}

TEST_F(MonitorTest, ThreadEndsWhenShutdownCutsItsWait) {
  RecordingWindow window;
  g_hMainWnd = &window;
  // The first wait reports being cut short, so the thread ends after one wait with only the
  // message sent at start.
  env_.sleepResult = false;
  IniMonitorThread();
  EXPECT_EQ(env_.Sleeps(), std::vector<int>{3000});
  EXPECT_EQ(window.sent, std::vector<unsigned>{WM_HOSTS_CHANGED});
}

TEST_F(MonitorTest, WithoutAWindowNothingIsSent) {
  g_hMainWnd = nullptr;
  // The time changes with no window set; the thread must still end after one wait.
  env_.onSleep = [&](int) {
    SetTime(1700000300);
    g_bRunning = 0;
  };
  IniMonitorThread();
  EXPECT_EQ(env_.Sleeps().size(), 1u);
}

}  // namespace
