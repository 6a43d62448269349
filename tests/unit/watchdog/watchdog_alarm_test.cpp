// Tests of RecordHostStatus: both loss counters, the level, the wait after an alarm shared by
// the whole section, and the waited launch of the watchdog alarm (fake clock, launches answered
// by the fake environment).
#include "watchdog/watchdog_alarm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/unit/watchdog/watchdog_test_support.h"
#include "watchdog/host_table.h"

namespace {

const char* const kAlarm7099 = "zqe zqarun 1 -i47099 -s8MS_WatchDogAlarm";
const char* const kAlreadyLaunched = "WatchDog Alarm was already launched in the defined time";

std::string Hex(time_t t) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(t));
  return buf;
}

std::string NotReached(int count, int level) {
  char buf[96];
  snprintf(buf, sizeof buf, "Level for alarm loss counter not reached %d level:[%d]", count, level);
  return buf;
}

class RecordHostStatusTest : public WatchdogTest {
 protected:
  void SetUp() override {
    WatchdogTest::SetUp();
    env_.waitResult = 9;  // a starter's own failure: the trigger does not look at it
  }
  // The command lines launched so far, and the waits they were launched with.
  std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const FakeEnv::Launch& l : env_.Launches()) commands.push_back(l.commandLine);
    return commands;
  }
  std::vector<int> Waits() {
    std::vector<int> waits;
    for (const FakeEnv::Launch& l : env_.Launches()) waits.push_back(l.waited ? l.waitMs : -1);
    return waits;
  }
  // One loss of entry n; returns the watchdog log lines it wrote.
  std::vector<std::string> Loss(int n, int status = HS_CONNECT_FAILED) {
    ClearLog();
    RecordHostStatus(status, n, kSection);
    return WatchdogLog();
  }
  int Count(const char* format, int n) { return GetInt(kSection, Host(format, n).c_str()); }
  // One loss of entry 1 that starts the alarm (level -1); the watchdog log lines it wrote.
  std::vector<std::string> AlarmStartingLoss() {
    Set("Config", "StartWdogAlrOnLossCnt", "-1");
    return Loss(1);
  }
  std::string Value(const char* format, int n) { return Get(kSection, Host(format, n).c_str()); }
};

TEST_F(RecordHostStatusTest, FourthConsecutiveLossLaunchesTheAlarmWithDefaults) {
  for (int loss = 1; loss <= 3; ++loss) {
    env_.now += 60;
    EXPECT_EQ(Loss(1), std::vector<std::string>{NotReached(loss, 3)}) << "loss " << loss;
    EXPECT_EQ(Get("Config", "StartWdogAlrOnLossCnt"), "3");
    EXPECT_EQ(Count("HostStatus%d", 1), HS_CONNECT_FAILED);
    EXPECT_EQ(Count("HostLossCnt%d", 1), loss);
    EXPECT_EQ(Count("AlarmLossCnt%d", 1), loss);
    EXPECT_EQ(Value("LastLoss%d", 1), Hex(env_.now));
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Get(kSection, "LastAlarm"), "<none>");

  env_.now += 60;
  EXPECT_EQ(Loss(1, HS_NO_RESPONSE),
            std::vector<std::string>{std::string("WatchDog Alarm started: ") + kAlarm7099});
  EXPECT_EQ(Commands(), std::vector<std::string>{kAlarm7099});
  EXPECT_EQ(Waits(), std::vector<int>{60000}) << "waited for at most a minute";
  EXPECT_EQ(Count("HostStatus%d", 1), HS_NO_RESPONSE);
  EXPECT_EQ(Count("AlarmLossCnt%d", 1), 0);
  EXPECT_EQ(Count("HostLossCnt%d", 1), 4);
  EXPECT_EQ(Get(kSection, "LastAlarm"), Hex(env_.now));
}

TEST_F(RecordHostStatusTest, WaitAfterAlarmIsCountedToTheSecond) {
  Set("Config", "StartWdogAlrOnLossCnt", "3");
  for (int loss = 1; loss <= 4; ++loss) Loss(2);
  ASSERT_EQ(Commands().size(), 1u);
  const time_t alarmAt = env_.now;
  // Inside the wait of 60 minutes (the last one exactly 3600 s after the alarm).
  const int offsets[] = {1, 600, 3599, 3600};
  int count = 0;
  for (int offset : offsets) {
    env_.now = alarmAt + offset;
    EXPECT_EQ(Loss(2), std::vector<std::string>{kAlreadyLaunched}) << "offset " << offset;
    EXPECT_EQ(Count("AlarmLossCnt%d", 2), ++count);
  }
  EXPECT_EQ(Commands().size(), 1u);
  // One second later the wait is over and the count (5) is above the level: alarm at once.
  env_.now = alarmAt + 3601;
  EXPECT_EQ(Loss(2),
            std::vector<std::string>{std::string("WatchDog Alarm started: ") + kAlarm7099});
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Get(kSection, "LastAlarm"), Hex(alarmAt + 3601));
  EXPECT_EQ(Count("AlarmLossCnt%d", 2), 0);
}

TEST_F(RecordHostStatusTest, SuccessResetsOnlyTheAlarmLossCounter) {
  Loss(3);
  env_.now += 120;
  Loss(3);
  const std::string lastLoss = Value("LastLoss%d", 3);
  env_.now += 120;
  EXPECT_TRUE(Loss(3, HS_OK).empty());
  EXPECT_EQ(Count("HostStatus%d", 3), HS_OK);
  EXPECT_EQ(Count("AlarmLossCnt%d", 3), 0);
  EXPECT_EQ(Count("HostLossCnt%d", 3), 2);
  EXPECT_EQ(Value("LastLoss%d", 3), lastLoss);
  // The next loss counts from 1 again towards the alarm, and on from 2 for the display.
  EXPECT_EQ(Loss(3), std::vector<std::string>{NotReached(1, 3)});
  EXPECT_EQ(Count("HostLossCnt%d", 3), 3);
}

TEST_F(RecordHostStatusTest, LevelDecidesAtWhichLossTheAlarmStarts) {
  struct Case {
    const char* level;
    int firstAlarmAt;  // loss number of the first alarm
    int loggedLevel;   // level shown in the "not reached" lines
  };
  const Case cases[] = {{"1", 2, 1}, {"-1", 1, -1}, {"-7", 1, -7}, {"5", 6, 5}, {"abc", 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    WriteIni("");
    Set("Config", "StartWdogAlrOnLossCnt", c.level);
    env_.ClearLaunches();
    for (int loss = 1; loss < c.firstAlarmAt; ++loss)
      EXPECT_EQ(Loss(4), std::vector<std::string>{NotReached(loss, c.loggedLevel)});
    EXPECT_TRUE(Commands().empty());
    Loss(4);
    EXPECT_EQ(Commands().size(), 1u);
  }
}

TEST_F(RecordHostStatusTest, NegativeLevelStartsTheAlarmAtEveryLossOutsideTheWait) {
  Set("Config", "StartWdogAlrOnLossCnt", "-1");
  Loss(1);
  env_.now += 3600;
  EXPECT_EQ(Loss(1), std::vector<std::string>{kAlreadyLaunched});
  env_.now += 1;
  Loss(1);
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(RecordHostStatusTest, NoWaitMinutesHoldBackOnlyTheSameSecond) {
  Set("Config", "StartWdogAlrOnLossCnt", "-1");
  Set(kSection, "WaitMinAfterAlarm", "0");
  Loss(1);
  EXPECT_EQ(Loss(1), std::vector<std::string>{kAlreadyLaunched});
  env_.now += 1;
  Loss(1);
  env_.now += 1;
  Loss(1);
  EXPECT_EQ(Commands().size(), 3u);
}

TEST_F(RecordHostStatusTest, TwoEntriesShareTheWaitAfterAnAlarm) {
  for (int round = 1; round <= 3; ++round) {
    Loss(1);
    Loss(2);
  }
  EXPECT_EQ(Loss(1),
            std::vector<std::string>{std::string("WatchDog Alarm started: ") + kAlarm7099});
  EXPECT_EQ(Loss(2), std::vector<std::string>{kAlreadyLaunched});
  EXPECT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Count("AlarmLossCnt%d", 2), 4);
  env_.now += 3601;
  EXPECT_EQ(Loss(1), std::vector<std::string>{NotReached(1, 3)});
  Loss(2);
  EXPECT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Count("AlarmLossCnt%d", 2), 0);
}

TEST_F(RecordHostStatusTest, OnlyAnEightDigitLastAlarmHoldsBack) {
  Set("Config", "StartWdogAlrOnLossCnt", "-1");
  const std::string recent = Hex(env_.now - 10);
  ASSERT_EQ(recent.size(), 8u);
  struct Case {
    std::string lastAlarm;
    bool holdsBack;
  };
  const Case cases[] = {{recent, true},
                        {recent.substr(1), false},  // 7 characters
                        {"0" + recent, false},      // 9 characters, same value
                        {"zzzzzzzz", false},        // 8 characters, not a time
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastAlarm);
    Set(kSection, "LastAlarm", c.lastAlarm.c_str());
    env_.ClearLaunches();
    Loss(5);
    EXPECT_EQ(Commands().size(), c.holdsBack ? 0u : 1u);
  }
}

TEST_F(RecordHostStatusTest, ConfiguredAlarmNumberAndPlainHexTimes) {
  Set(kSection, "WatchDogAlarm", "4711");
  Set("Config", "StartWdogAlrOnLossCnt", "-1");
  env_.now = 0x0abcdef0;
  Loss(10);
  EXPECT_EQ(Commands(), std::vector<std::string>{"zqe zqarun 1 -i44711 -s8MS_WatchDogAlarm"});
  EXPECT_EQ(Value("LastLoss%d", 10), "abcdef0");
  // A 7-character LastAlarm never holds back: the next loss in the same second starts again.
  EXPECT_EQ(Get(kSection, "LastAlarm"), "abcdef0");
  Loss(10);
  EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(RecordHostStatusTest, CountersThatAreNotNumbersCountAgainFromOne) {
  Set(kSection, "HostLossCnt7", "lots");
  Set(kSection, "AlarmLossCnt7", "x12");
  Set(kSection, "WaitMinAfterAlarm", "soon");  // reads 0: only the same second holds back
  Set(kSection, "LastAlarm", Hex(env_.now - 1).c_str());
  Set("Config", "StartWdogAlrOnLossCnt", "0");
  EXPECT_EQ(Loss(7), std::vector<std::string>{NotReached(1, 3)});
  EXPECT_EQ(Count("HostLossCnt%d", 7), 1);
  EXPECT_EQ(Count("AlarmLossCnt%d", 7), 1);
  EXPECT_EQ(Get("Config", "StartWdogAlrOnLossCnt"), "3");
}

TEST_F(RecordHostStatusTest, StarterThatHangsIsLeftRunningAndTheSweepGoesOn) {
  env_.waitResult = kLaunchStillRunning;
  EXPECT_EQ(
      AlarmStartingLoss(),
      (std::vector<std::string>{
          std::string("WatchDog Alarm still running after 60 s, not waited for: ") + kAlarm7099,
          std::string("WatchDog Alarm started: ") + kAlarm7099}));
  EXPECT_EQ(Waits(), std::vector<int>{60000});
  EXPECT_EQ(Count("AlarmLossCnt%d", 1), 0);
}

TEST_F(RecordHostStatusTest, StarterThatCannotBeStartedIsLoggedWithItsCommandLine) {
  env_.waitResult = kLaunchFailed;
  EXPECT_EQ(AlarmStartingLoss(),
            (std::vector<std::string>{std::string("Failed to start ") + kAlarm7099,
                                      std::string("WatchDog Alarm started: ") + kAlarm7099}));
  EXPECT_EQ(Count("AlarmLossCnt%d", 1), 0);
}

TEST_F(RecordHostStatusTest, TheRealStarterRunsThroughTheCommandInterpreter) {
  // The shipped stand-in starter first on PATH, run for real by the environment.
  const std::string bin = root_ + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(DEDUREVAD_STARTER, bin + "/zqe");
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  setenv("ZQE_LOG", (root_ + "/zqe.out").c_str(), 1);
  env_.runLaunches = true;
  const std::vector<std::string> log = AlarmStartingLoss();
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("ZQE_LOG");
  EXPECT_EQ(log, std::vector<std::string>{std::string("WatchDog Alarm started: ") + kAlarm7099});
  // The stand-in's line: the local time, then its arguments.
  const std::string line = ReadFileText(root_ + "/zqe.out");
  ASSERT_GT(line.size(), 20u);
  EXPECT_EQ(line.substr(20), "zqarun 1 -i47099 -s8MS_WatchDogAlarm\n");
}

}  // namespace
