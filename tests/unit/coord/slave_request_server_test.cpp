// Tests of the request handling: conversations of a slave with the alarm table, the "NR" path,
// watchdog and alarm start requests, requests outside the protocol and the extended log lines.
#include "coord/slave_request_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "tests/unit/coord/coord_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Builds an entry with the key, the reference and the two states given. The name is always "Fire",
// and both states default to 0.
AlarmEntry Master(int key, const char* ref, int slave = 0, int master = 0) {
  AlarmEntry e;
  e.AlarmKey = key;
  CopyField(e.AlarmRef, ref);
  CopyField(e.AlarmName, "Fire");
  e.SlaveStatus = slave;
  e.MasterStatus = master;
  return e;
}

// One request of a conversation: the master state to set first (-1: leave it), the request,
// the reply, the log lines it writes and the slave state of slot 0 afterwards.
struct Step {
  int masterBefore;
  const char* request;
  const char* reply;
  Lines log;
  int slaveAfter;
};

// Each test starts with an empty alarm table, a fresh log directory, the computer name TESTHOST,
// Mode 1 and the extended log off. TearDown puts Mode and WriteExtendedLog back because some tests
// change these globals, which outlive the fixture.
class SlaveRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAlarmTableForTesting();
    UseLogDirectory(dir_.path());
    CopyField(g_szComputerName, kComputerNameSize, "TESTHOST");
    g_settings.Mode = 1;
    g_settings.WriteExtendedLog = 0;
  }
  void TearDown() override {
    g_settings.Mode = 1;
    g_settings.WriteExtendedLog = 0;
  }
  // Handles request (its text and the NUL) and returns the reply.
  std::string Ask(const std::string& request, int* kind = nullptr) {
    // The NUL is counted in the length passed on. The reply is then read back up to its first NUL,
    // so an empty reply comes back as "".
    std::string bytes = request + std::string(1, '\0');
    char reply[kSlaveReplySize];
    int k = HandleSlaveRequest(bytes.data(), static_cast<int>(bytes.size()), reply, sizeof reply);
    if (kind) *kind = k;
    return reply;
  }
  // Log lines written since the last call.
  Lines NewLog() {
    // Only the part past seen_ is returned, so each call relies on the log only having grown since
    // the previous one.
    Lines all = LogLines(dir_.path());
    Lines fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Every step checks the reply, the fresh log lines and the slave state of slot 0 only. A
  // conversation therefore assumes that the entry it talks about stays in slot 0.
  void RunConversation(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.masterBefore >= 0) g_alarmTable[0].MasterStatus = s.masterBefore;
      EXPECT_EQ(Ask(s.request), s.reply) << s.request;
      EXPECT_EQ(NewLog(), s.log) << s.request;
      EXPECT_EQ(g_alarmTable[0].SlaveStatus, s.slaveAfter) << s.request;
    }
  }
  // A slot counts as used when it has a key or a reference; a cleared slot has neither.
  static int UsedSlots() {
    int n = 0;
    for (const AlarmEntry& e : g_alarmTable) n += e.AlarmKey != 0 || e.AlarmRef[0] != '\0';
    return n;
  }
  ScopedFakeEnv clock_{1781258400};  // 12 June 2026 10:00:00 UTC
  TempDir dir_;
  size_t seen_ = 0;
};

// The first question carries the reference "1" and still finds entry 4711. It is answered with
// that entry's reference and moves the slave state to 1 with a log line. Repeating the question
// logs nothing. Once the master state is 1 the answer becomes OK. CANCELED sends nothing and sets
// state 3. No new entry is made at any point.
TEST_F(SlaveRequestTest, TypicalConversationOfASlaveThatCancels) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  RunConversation({
      {-1,
       "4711\r1\rQUESTION",
       "WAIT\r6a5c1e00",
       {"4711, 6a5c1e00, Slave answered and is standing by"},
       1},
      {-1, "4711\r6a5c1e00\rQUESTION", "WAIT\r6a5c1e00", {}, 1},
      {1,
       "4711\r6a5c1e00\rQUESTION",
       "OK\r6a5c1e00",
       {"4711, 6a5c1e00, Master alarm was successfull -> send OK to slave"},
       1},
      {-1,
       "4711\r6a5c1e00\rCANCELED",
       "",
       {"4711, 6a5c1e00, Confirmation from Slave that alarm was canceled"},
       3},
  });
  EXPECT_EQ(UsedSlots(), 1);
}

// Master states 5 and 2 answer KO and state 4 answers OK, all without touching the slave state.
// Only STARTED moves it to 4.
TEST_F(SlaveRequestTest, SlaveThatStartsAfterTheMasterFailed) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  RunConversation({
      {5,
       "4711\r6a5c1e00\rQUESTION",
       "KO\r6a5c1e00",
       {"4711, 6a5c1e00, ERROR: Master alarm failed -> send KO to slave"},
       0},
      {2,
       "4711\r6a5c1e00\rQUESTION",
       "KO\r6a5c1e00",
       {"4711, 6a5c1e00, ERROR: Master alarm failed -> send KO to slave"},
       0},
      {4,
       "4711\r6a5c1e00\rQUESTION",
       "OK\r6a5c1e00",
       {"4711, 6a5c1e00, Master alarm was successfull -> send OK to slave"},
       0},
      {-1,
       "4711\r6a5c1e00\rSTARTED",
       "",
       {"4711, 6a5c1e00, Confirmation from Slave that alarm was started"},
       4},
  });
}

// The first question moves the only entry to standing by, so the second finds none. A new entry is
// then inserted at slot 0, pushing the old one to slot 1. It holds the key, an empty reference and
// name, SS_STARTED, MS_NOT_RECEIVED, and the fake clock's local time as "dd.mm hh:mm:ss".
TEST_F(SlaveRequestTest, SecondFirstQuestionFindsNoPendingEntryAndIsNotReceived) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  EXPECT_EQ(Ask("4711\rx\rQ"), "WAIT\r6a5c1e00");
  NewLog();
  int kind = 0;
  EXPECT_EQ(Ask("4711\rx\rQ", &kind), "NR\r");
  EXPECT_EQ(kind, REQ_ALARM);
  EXPECT_EQ(NewLog(), Lines{"4711, , ERROR: Slave alarm started, but no Master alarm received"});
  const AlarmEntry& e = g_alarmTable[0];
  EXPECT_EQ(e.AlarmKey, 4711);
  EXPECT_STREQ(e.AlarmRef, "");
  EXPECT_STREQ(e.AlarmName, "");
  EXPECT_EQ(e.Type, 0);
  EXPECT_EQ(e.SlaveStatus, SS_STARTED);
  EXPECT_EQ(e.MasterStatus, MS_NOT_RECEIVED);
  EXPECT_EQ(e.CheckCount, 0);
  struct tm t;
  GetEnv()->LocalTime(1781258400, &t);
  char date[40];
  snprintf(date, sizeof date, "%02d.%02d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_hour,
           t.tm_min, t.tm_sec);
  EXPECT_STREQ(e.AlarmDate, date);
  EXPECT_EQ(g_alarmTable[1].SlaveStatus, SS_STANDING_BY);
}

// An unknown reference gets the fixed reply "KO\r0", with no log line and no new entry.
TEST_F(SlaveRequestTest, StartedForAnUnknownReferenceIsAnsweredKoAndChangesNothing) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  EXPECT_EQ(Ask("4711\r6a5c1e01\rSTARTED"), "KO\r0");
  EXPECT_EQ(NewLog(), Lines{});
  EXPECT_EQ(UsedSlots(), 1);
  EXPECT_EQ(g_alarmTable[0].SlaveStatus, 0);
}

// The three entries share key and reference, and the question is still answered WAIT without
// adding an entry. On its own, an entry whose master state is MS_NOT_RECEIVED or 10 to 14 is not
// matched: the question gets NR and adds a second entry.
TEST_F(SlaveRequestTest, EntriesNotReceivedOrOfSlaveAlarmsAreLookedPast) {
  InsertAlarmEntry(Master(4711, "6a5c1e00", 0, MS_RUNNING));
  InsertAlarmEntry(Master(4711, "6a5c1e00", 4, MS_NOT_RECEIVED));
  InsertAlarmEntry(Master(4711, "6a5c1e00", 0, MS_MASTER_OK));
  EXPECT_EQ(Ask("4711\r6a5c1e00\rQ"), "WAIT\r6a5c1e00");
  EXPECT_EQ(UsedSlots(), 3);

  ClearAlarmTableForTesting();
  InsertAlarmEntry(Master(4711, "6a5c1e00", 0, MS_NOT_RECEIVED));
  EXPECT_EQ(Ask("4711\r6a5c1e00\rQ"), "NR\r");
  EXPECT_EQ(UsedSlots(), 2);
  for (int status = 10; status <= 14; ++status) {
    ClearAlarmTableForTesting();
    InsertAlarmEntry(Master(4711, "6a5c1e00", 0, status));
    EXPECT_EQ(Ask("4711\r6a5c1e00\rQ"), "NR\r") << status;
  }
}

// Each insert goes in at slot 0, so after 33 inserts "oldest" sits in slot 32. The key search and
// FindAlarmByRef both miss it, yet the NR reply carries its reference. After the new 4711 entry is
// inserted, slot 32 holds key 100, so "oldest" has been dropped.
TEST_F(SlaveRequestTest, SlotThirtyTwoIsNotMatchedButNamedInTheNotReceivedReply) {
  InsertAlarmEntry(Master(4711, "oldest"));
  for (int i = 0; i < 32; ++i) InsertAlarmEntry(Master(100 + i, "other"));
  ASSERT_STREQ(g_alarmTable[32].AlarmRef, "oldest");
  EXPECT_EQ(Ask("4711\rx\rQ"), "NR\roldest");
  EXPECT_EQ(FindAlarmByRef("oldest"), -1);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 4711);
  EXPECT_EQ(g_alarmTable[32].AlarmKey, 100);
}

// Only the exact second field "watchdog" makes a watchdog request. The first field, an extra
// fourth field and a 400-byte third field make no difference. The capitalised request is an alarm
// question with key 0; its error line is the only one logged, since the watchdog requests neither
// log nor add an entry.
TEST_F(SlaveRequestTest, WatchdogIsAnsweredWhateverItsNumberAndThirdField) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  const char* requests[] = {"0\rwatchdog\rX", "77\rwatchdog\rA-VERY-LONG-NAME15",
                            "abc\rwatchdog\rSERVER2\rextra"};
  for (const char* r : requests) {
    int kind = 0;
    EXPECT_EQ(Ask(r, &kind), "OK\rTESTHOST") << r;
    EXPECT_EQ(kind, REQ_WATCHDOG);
  }
  std::string longName(400, 'N');
  EXPECT_EQ(Ask("0\rwatchdog\r" + longName), "OK\rTESTHOST");
  EXPECT_EQ(Ask("0\rWatchdog\rX"), "NR\r");  // case matters: an alarm question
  ClearAlarmTableForTesting();
  Ask("0\rwatchdog\rX");
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_EQ(NewLog(), Lines{"0, , ERROR: Slave alarm started, but no Master alarm received"});
}

// Every case is below three fields, has an empty first field, a 40-byte second field or a 12-byte
// third field, or is "11\rstartalarm" with two fields. Each is answered with nothing, logged
// nowhere and leaves the table unchanged.
TEST_F(SlaveRequestTest, RequestsOutsideTheProtocolAreNotActedOn) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  const std::string ref39(39, 'r'), ref40(40, 'r');
  const std::vector<std::string> ignored = {
      "",
      "4711",
      "4711\r1",
      "7\r\rX",
      "\r\r\r",
      "4711\r" + ref40 + "\rQ",
      "0\r" + ref40 + "\rX",
      "4711\r1\rSTATEWORD123",
      "4711\r6a5c1e00\rCANCELED1234",
      "11\rstartalarm",
  };
  for (const std::string& r : ignored) {
    int kind = -1;
    EXPECT_EQ(Ask(r, &kind), "") << r;
    EXPECT_EQ(kind, REQ_IGNORED) << r;
  }
  EXPECT_EQ(NewLog(), Lines{});
  EXPECT_EQ(UsedSlots(), 1);
  EXPECT_EQ(g_alarmTable[0].SlaveStatus, 0);
  // The longest fields still allowed are handled.
  EXPECT_EQ(Ask("4711\r" + ref39 + "\rSTATEWORD12"), "NR\r");
  EXPECT_EQ(UsedSlots(), 2);
}

// The length passed bounds the text: 16 bytes hold three fields without a NUL.
TEST_F(SlaveRequestTest, TextEndsWithinTheBytesReadWithoutANul) {
  std::string bytes = "0\rwatchdog\rHOST";  // no NUL sent
  char reply[kSlaveReplySize];
  EXPECT_EQ(HandleSlaveRequest(bytes.data(), static_cast<int>(bytes.size()), reply, sizeof reply),
            REQ_WATCHDOG);
  EXPECT_STREQ(reply, "OK\rTESTHOST");
  // Only the bytes given are read: "0\rwatchdog" without the rest has two fields.
  EXPECT_EQ(HandleSlaveRequest(bytes.data(), 10, reply, sizeof reply), REQ_IGNORED);
  EXPECT_STREQ(reply, "");
}

// The command lines launched so far, each started without waiting for it.
Lines StarterLaunches() {
  Lines lines;
  for (const FakeEnv::Launch& launch : static_cast<FakeEnv*>(GetEnv())->Launches()) {
    EXPECT_FALSE(launch.waited) << launch.commandLine;
    lines.push_back(launch.commandLine);
  }
  return lines;
}

// Number 10 is still an alarm start but logs nothing and launches nothing: the single launch
// recorded comes from number 11.
TEST_F(SlaveRequestTest, AlarmStartLaunchesTheStarterForNumbersAboveTen) {
  InsertAlarmEntry(Master(4711, "6a5c1e00"));
  int kind = 0;
  EXPECT_EQ(Ask("10\rstartalarm\rx", &kind), "");
  EXPECT_EQ(kind, REQ_START_ALARM);
  EXPECT_EQ(NewLog(), Lines{});
  std::string third(300, 'y');  // the third field is not used
  EXPECT_EQ(Ask("11\rstartalarm\r" + third, &kind), "");
  EXPECT_EQ(kind, REQ_START_ALARM);
  EXPECT_EQ(NewLog(), Lines{"11, , Remote alarmstart on slave for alarm 11"});
  EXPECT_EQ(StarterLaunches(), Lines{"zqe zqarun 1 -i411 -s8Master"});
  EXPECT_EQ(UsedSlots(), 1);
}

// With launchResult false, a second line names the command line that failed.
TEST_F(SlaveRequestTest, AlarmStartThatCannotBeLaunchedIsLoggedWithItsCommandLine) {
  clock_.env.launchResult = false;
  EXPECT_EQ(Ask("4712\rstartalarm\rx"), "");
  EXPECT_EQ(StarterLaunches(), Lines{"zqe zqarun 1 -i44712 -s8Master"});
  EXPECT_EQ(NewLog(), (Lines{"4712, , Remote alarmstart on slave for alarm 4712",
                             "4712, , Failed to start zqe zqarun 1 -i44712 -s8Master"}));
}

// With Mode 0 a startalarm request follows the alarm question rules: NR with a new entry, "KO\r0"
// for STARTED, and ignored for a 12-byte state word. Mode 2 launches the starter again, as Mode 1
// does.
TEST_F(SlaveRequestTest, AlarmStartWithModeZeroIsAnAlarmQuestion) {
  g_settings.Mode = 0;
  int kind = 0;
  EXPECT_EQ(Ask("11\rstartalarm\rx", &kind), "NR\r");
  EXPECT_EQ(kind, REQ_ALARM);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 11);
  EXPECT_EQ(Ask("12\rstartalarm\rSTARTED"), "KO\r0");
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 11);
  EXPECT_EQ(Ask("13\rstartalarm\r" + std::string(12, 'x')), "");  // a state word too long
  EXPECT_EQ(NewLog(), Lines{"11, , ERROR: Slave alarm started, but no Master alarm received"});
  g_settings.Mode = 2;
  EXPECT_EQ(Ask("11\rstartalarm\rx", &kind), "");
  EXPECT_EQ(kind, REQ_START_ALARM);
  EXPECT_EQ(StarterLaunches(), Lines{"zqe zqarun 1 -i411 -s8Master"});
}

// The entry is already standing by, so without the extended log the question writes nothing. With
// it on, a watchdog writes only the received line, and CANCELED writes no reply line because
// nothing is sent.
TEST_F(SlaveRequestTest, ExtendedLogLinesOnlyWhenSwitchedOn) {
  InsertAlarmEntry(Master(4711, "6a5c1e00", 1, 0));
  Ask("4711\r6a5c1e00\rQ");
  EXPECT_EQ(NewLog(), Lines{});
  g_settings.WriteExtendedLog = 1;
  EXPECT_EQ(Ask("4711\r6a5c1e00\rQ"), "WAIT\r6a5c1e00");
  EXPECT_EQ(NewLog(), (Lines{"0, , Received from 4711\r6a5c1e00\rQ",
                             "4711, 6a5c1e00, Found slave alarm 6a5c1e00 send reply Q / "
                             "alarmstatus 0",
                             "4711, 6a5c1e00, Reply to slave: WAIT\r6a5c1e00"}));
  Ask("0\rwatchdog\rX");  // a watchdog reply has no reply line
  EXPECT_EQ(NewLog(), Lines{"0, , Received from 0\rwatchdog\rX"});
  Ask("4711\r6a5c1e00\rCANCELED");  // nothing sent, no reply line
  EXPECT_EQ(NewLog(), (Lines{"0, , Received from 4711\r6a5c1e00\rCANCELED",
                             "4711, 6a5c1e00, Found slave alarm 6a5c1e00 send reply CANCELED / "
                             "alarmstatus 0",
                             "4711, 6a5c1e00, Confirmation from Slave that alarm was canceled"}));
}

// After 33 inserts ref0 is in slot 32 and ref1 in slot 31. The reply takes slot 32's reference
// before the new entry is inserted. The extended reply line, written after the insert, names what
// is then in slot 32: key 101 with ref1. The later KO line names the same slot.
TEST_F(SlaveRequestTest, ExtendedReplyLineOfANotReceivedReplyNamesSlot32) {
  g_settings.WriteExtendedLog = 1;
  for (int i = 0; i < 33; ++i) {
    char ref[16];
    snprintf(ref, sizeof ref, "ref%d", i);
    InsertAlarmEntry(Master(100 + i, ref, 1));
  }
  NewLog();
  EXPECT_EQ(Ask("4711\rx\rQ"), "NR\rref0");
  EXPECT_EQ(NewLog(), (Lines{"0, , Received from 4711\rx\rQ",
                             "4711, , ERROR: Slave alarm started, but no Master alarm received",
                             "101, ref1, Reply to slave: NR\rref0"}));
  EXPECT_EQ(Ask("4711\rnone\rSTARTED"), "KO\r0");
  EXPECT_EQ(NewLog(),
            (Lines{"0, , Received from 4711\rnone\rSTARTED", "101, ref1, Reply to slave: KO\r0"}));
}

}  // namespace
