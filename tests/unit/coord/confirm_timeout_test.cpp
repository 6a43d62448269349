// Tests of the slave confirmation timeout with a fake clock: the bound of SlaveTimeout, which
// entries are looked at, the log line, the window message and the loop's pause.
#include "coord/confirm_timeout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/sys/shutdown.h"
#include "tests/unit/coord/coord_test_support.h"

namespace {

using Lines = std::vector<std::string>;
// Every age in the cases below is counted back from this fixed clock value, which each test starts
// at.
constexpr time_t kNow = 1781258400;  // 0x6a2bd8a0, 12 June 2026 10:00:00 UTC

// Gives the time as lower-case hexadecimal without a prefix. This is the form the tests put in
// AlarmRef for the pass to read back as the alarm's start.
std::string HexTime(time_t t) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(t));
  return buf;
}

// Sets only the fields the timeout pass reads. The default slave status of 0 must equal
// SS_PENDING, since defaulted entries that are left alone are expected to read SS_PENDING
// afterwards.
AlarmEntry Entry(int key, const std::string& ref, int type = 0, int slave = 0) {
  AlarmEntry e;
  e.AlarmKey = key;
  CopyField(e.AlarmRef, ref.c_str());
  e.Type = type;
  e.SlaveStatus = slave;
  return e;
}

class ConfirmTimeoutTest : public ::testing::Test {
 protected:
  // With SlaveTimeout at 10, an entry 10 s old is not yet past the bound and one 11 s old is.
  void SetUp() override {
    ResetShutdownForTesting();
    ClearAlarmTableForTesting();
    UseLogDirectory(logs_.path());
    g_settings.SlaveTimeout = 10;
  }
  ScopedFakeEnv clock_{kNow};
  ScopedWindow window_;
  TempDir logs_;
};

TEST_F(ConfirmTimeoutTest, WhichEntriesTimeOut) {
  // Taken together, the cases show that only entries with a key above 10, type 0 and a pending
  // slave are marked. AlarmRef counts when its leading hex digits can be read, in either case and
  // with text after them.
  struct Case {
    const char* what;
    AlarmEntry entry;
    int slaveAfter;
  } cases[] = {
      {"10 s old", Entry(4711, HexTime(kNow - 10)), SS_PENDING},
      {"11 s old", Entry(4711, HexTime(kNow - 11)), SS_NOT_CONFIRMED},
      {"an hour old", Entry(4711, HexTime(kNow - 3600)), SS_NOT_CONFIRMED},
      {"in the future", Entry(4711, HexTime(kNow + 60)), SS_PENDING},
      {"alarm 10", Entry(10, HexTime(kNow - 3600)), SS_PENDING},
      {"alarm 11", Entry(11, HexTime(kNow - 3600)), SS_NOT_CONFIRMED},
      {"alarm 0", Entry(0, HexTime(kNow - 3600)), SS_PENDING},
      {"slave alarm", Entry(4711, HexTime(kNow - 3600), 2), SS_PENDING},
      {"slave alarm of type -1", Entry(4711, HexTime(kNow - 3600), -1), SS_PENDING},
      {"slave standing by", Entry(4711, HexTime(kNow - 3600), 0, 1), 1},
      {"slave cancelled", Entry(4711, HexTime(kNow - 3600), 0, 3), 3},
      {"no reference", Entry(4711, ""), SS_PENDING},
      {"not hexadecimal", Entry(4711, "zz6a2bd895"), SS_PENDING},
      {"blank first", Entry(4711, " 6a2bd895"), SS_PENDING},
      {"hex digits then text", Entry(4711, HexTime(kNow - 11) + "xyz"), SS_NOT_CONFIRMED},
      {"upper case", Entry(4711, "6A2BD895"), SS_NOT_CONFIRMED},
      {"far too long", Entry(4711, std::string(39, 'f')), SS_PENDING},
  };
  // Each case starts from an empty table, so its entry is in slot 0. The returned count must be 1
  // exactly when that entry became SS_NOT_CONFIRMED.
  for (const Case& c : cases) {
    ClearAlarmTableForTesting();
    InsertAlarmEntry(c.entry);
    int marked = ConfirmTimeoutPass();
    EXPECT_EQ(g_alarmTable[0].SlaveStatus, c.slaveAfter) << c.what;
    EXPECT_EQ(marked, c.slaveAfter == SS_NOT_CONFIRMED ? 1 : 0) << c.what;
  }
}

// Inserting puts the newest entry first, so after 32 more the old entry sits in slot 32, which the
// pass never reaches.
TEST_F(ConfirmTimeoutTest, SlotThirtyTwoIsNeverLookedAt) {
  InsertAlarmEntry(Entry(4711, HexTime(kNow - 100)));
  for (int i = 0; i < 32; ++i) InsertAlarmEntry(Entry(5000 + i, HexTime(kNow)));
  EXPECT_EQ(ConfirmTimeoutPass(), 0);
  EXPECT_EQ(g_alarmTable[32].SlaveStatus, SS_PENDING);
  // Changing the first digit of slot 31's fresh time from '6' to '1' makes it far older than the
  // timeout.
  g_alarmTable[31].AlarmRef[0] = '1';  // slot 31 is looked at
  EXPECT_EQ(ConfirmTimeoutPass(), 1);
}

// With a timeout of 30, an entry 30 s old is left; one second later it is 31 s old and marked. The
// third pass finds it already SS_NOT_CONFIRMED, so only one log line exists.
TEST_F(ConfirmTimeoutTest, MarkedEntriesAreLoggedOnceAndTheSettingIsReadEachPass) {
  InsertAlarmEntry(Entry(4711, HexTime(kNow - 30)));
  g_settings.SlaveTimeout = 30;
  EXPECT_EQ(ConfirmTimeoutPass(), 0);
  clock_.env.SetNow(kNow + 1);
  EXPECT_EQ(ConfirmTimeoutPass(), 1);
  EXPECT_EQ(ConfirmTimeoutPass(), 0);
  EXPECT_EQ(LogLines(logs_.path()),
            Lines{"4711, " + HexTime(kNow - 30) +
                  ", ERROR: Slave did not confirm alarm (Timeout while waiting for slave)"});
}

TEST_F(ConfirmTimeoutTest, LoopTellsTheWindowOnlyAfterAChangeAndPausesFiveSeconds) {
  InsertAlarmEntry(Entry(4711, HexTime(kNow - 20)));
  InsertAlarmEntry(Entry(4712, HexTime(kNow - 20)));
  g_bRunning = 1;
  std::thread loop([] { ConfirmTimeoutLoop(); });
  while (clock_.env.Sleeps().size() < 3) std::this_thread::yield();
  // The loop is stopped once the fake sleeper has seen three pauses; the flag is set back
  // afterwards for later tests.
  g_bRunning = 0;
  loop.join();
  g_bRunning = 1;
  // Both 20 s old entries pass the 10 s bound in the same pass, and the later passes change
  // nothing, so the window gets a single Send.
  EXPECT_EQ(window_.window.sent.load(), 1);  // one pass marked both
  for (int ms : clock_.env.Sleeps()) EXPECT_EQ(ms, kConfirmPassPause);
  EXPECT_EQ(g_alarmTable[0].SlaveStatus, SS_NOT_CONFIRMED);
  EXPECT_EQ(g_alarmTable[1].SlaveStatus, SS_NOT_CONFIRMED);
}

TEST_F(ConfirmTimeoutTest, ShutdownEndsTheLoop) {
  g_bRunning = 1;
  RequestShutdown();
  // Shutdown is requested before the call, yet one pause still happens before the loop ends.
  ConfirmTimeoutLoop();  // returns after its first pause
  EXPECT_EQ(clock_.env.Sleeps().size(), 1u);
  ResetShutdownForTesting();
}

// Parsing accepts a 0x prefix and stops at the first non-hex character, so "ffz" gives 255. An
// empty string, a minus sign or a non-hex first character returns false.
TEST(AlarmStartTimeTest, ReadsTheLeadingHexDigits) {
  long long t = -1;
  EXPECT_TRUE(AlarmStartTime("6a5bf920", &t));
  EXPECT_EQ(t, 0x6a5bf920);
  EXPECT_TRUE(AlarmStartTime("0x10", &t));
  EXPECT_EQ(t, 16);
  EXPECT_TRUE(AlarmStartTime("ffz", &t));
  EXPECT_EQ(t, 255);
  EXPECT_FALSE(AlarmStartTime("", &t));
  EXPECT_FALSE(AlarmStartTime("-5", &t));
  EXPECT_FALSE(AlarmStartTime("g", &t));
}

}  // namespace
