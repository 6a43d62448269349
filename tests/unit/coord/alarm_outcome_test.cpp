// Tests of the master alarm outcome check: result tables written by our engine into a
// temporary DbPath, the decision rules as a table of record sets, giving up, the settings'
// write-back, the window message, and the thread's loop on a fake clock.
#include "coord/alarm_outcome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/unit/coord/coord_test_support.h"

namespace {

using Rows = std::vector<std::pair<const char*, const char*>>;  // (TY1, STATUS) texts

// Eight characters long, the only reference length the pass examines.
const char kRef[] = "5f3a9c01";
constexpr int kKey = 4711;

// Stand-in for the main window that records whether the alarm mutex was free at each send.
class CheckingNotifier : public Notifier {
 public:
  // A successful try_lock proves the alarm mutex was free at the send and is undone at once; a
  // failed one counts a message sent while the table was still locked.
  void Send(unsigned msg) override {
    if (msg != WM_ALARMS_CHANGED) return;
    ++sent;
    if (g_AlarmMutex.try_lock()) {
      g_AlarmMutex.unlock();
    } else {
      ++sentWhileLocked;
    }
  }
  void Post(unsigned) override {}
  void Stop() override {}
  int sent = 0;
  int sentWhileLocked = 0;
};

class AlarmOutcomeTest : public ::testing::Test {
 protected:
  // The drive root holds zqt/log, where the default DbPath "\zqt\log" points; g_hMainWnd is set to
  // window_ so every window message reaches CheckingNotifier.
  void SetUp() override {
    SetWindowsDirectory(dir_.path());
    SetDriveRoot(dir_.File("root"));
    mkdir(dir_.File("root").c_str(), 0755);
    mkdir(dir_.File("root/zqt").c_str(), 0755);
    mkdir(dir_.File("root/zqt/log").c_str(), 0755);
    mkdir(dir_.File("log").c_str(), 0755);
    UseLogDirectory(dir_.File("log"));
    ClearAlarmTableForTesting();
    g_settings.WriteExtendedLog = 0;
    g_hMainWnd = &window_;
    settings_ = OutcomeSettings{"\\zqt\\log", 10};
  }
  // The global window pointer is cleared because window_ is gone once the fixture is destroyed.
  void TearDown() override {
    g_hMainWnd = nullptr;
    ClearAlarmTableForTesting();
  }

  // A running master alarm in slot 0.
  void AddRunningAlarm(const char* ref, int key = kKey) {
    // MasterStatus stays at its initial 0, which the pass reads as not yet settled; the entry is
    // inserted under g_AlarmMutex and goes to slot 0, moving earlier alarms down.
    AlarmEntry entry;
    entry.AlarmKey = key;
    CopyField(entry.AlarmRef, ref);
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    InsertAlarmEntry(entry);
  }
  // The result table of ref with rows; fields as the alarm server writes them.
  void WriteResultTable(const char* ref, const Rows& rows, bool withStatus = true) {
    // Each field list ends with its nullptr row; noStatus is the same table without STATUS.
    const FIELD4INFO fields[] = {
        {"TY1", 'C', 10, 0}, {"STATUS", 'N', 4, 0}, {"NAME", 'C', 20, 0}, {nullptr, 0, 0, 0}};
    const FIELD4INFO noStatus[] = {{"TY1", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {nullptr, 0, 0, 0}};
    CDatabase db;
    ASSERT_EQ(db.Create(ResultTablePath(settings_, ref).c_str(), withStatus ? fields : noStatus),
              1);
    for (const auto& [ty1, status] : rows) {
      db.Append();
      db.Replace("TY1", ty1);
      if (withStatus) db.Replace("STATUS", status);
      db.Replace("NAME", "someone");
    }
    db_.Close();
  }
  // The alarm's log file in INI form with CRLF line ends, holding only the AlarmGroup key read by
  // the pass.
  void WriteAlarmGroup(const char* ref, const char* group) {
    WriteFileText(AlarmLogPath(ref), std::string("[Alarm]\r\nAlarmGroup=") + group + "\r\n");
  }
  // Copies the entry under the mutex so the test reads a whole entry.
  AlarmEntry Slot(int slot) {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    return g_alarmTable[slot];
  }
  std::vector<std::string> Log() { return LogLines(dir_.File("log")); }
  // Log lines read "<key>, <ref>, <message>", for example "4711, 5f3a9c01, Master alarm with empty
  // group".
  std::string Line(const char* message, const char* ref = kRef, int key = kKey) {
    return std::to_string(key) + ", " + ref + ", " + message;
  }

  TempDir dir_;
  CheckingNotifier window_;
  OutcomeSettings settings_;
  CDatabase db_;
};

struct RecordSetCase {
  const char* what;
  Rows rows;
  // 1 success, 2 failure, 0 still open.
  int statusAfterFirstPass;  // MasterStatus after one pass
  const char* logLine;       // the pass's log line, nullptr: none (result still open)
};

// For example {EXT 3, GSM -1} has a phone error and a phone record without result, so the alarm
// stays open and counted once, while {FAX 2, EXT 0} settles on the other type that comes first.
TEST_F(AlarmOutcomeTest, DecidesFromTheRecordsOfTheResultTable) {
  const char* ok = "Master alarm was successfull (phonetype with valid status found)";
  const char* okOther =
      "Master alarm was successfull (other type with valid status and no phonetypes found)";
  const char* failed = "ERROR: Master alarm has failed (All phonetypes have status error)";
  const std::vector<RecordSetCase> cases = {
      {"all phone types in error", {{"EXT", "3"}, {"GSM", "3"}}, 2, failed},
      {"error and no result yet", {{"EXT", "3"}, {"GSM", "-1"}}, 0, nullptr},
      {"phone type with a valid result", {{"EXT", "-1"}, {"INT", "0"}}, 1, ok},
      {"DCT with result 1", {{"DCT", "1"}}, 1, ok},
      {"other type with 6 and no phone type", {{"FAX", "6"}}, 1, okOther},
      {"other type stops the reading", {{"EXT", "-1"}, {"FAX", "1"}}, 0, nullptr},
      {"lower-case int is an other type", {{"int", "0"}}, 1, okOther},
      {"phone types with 6 only", {{"EXT", "6"}, {"GSM", "6"}}, 0, nullptr},
      {"other types without a result", {{"FAX", "3"}, {"SMS", "-1"}}, 0, nullptr},
      {"other result before a phone result", {{"FAX", "2"}, {"EXT", "0"}}, 1, okOther},
      {"phone error, then other result", {{"EXT", "3"}, {"FAX", "6"}}, 2, failed},
      {"phone result after errors", {{"GSM", "3"}, {"EXT", "6"}, {"INT", "4"}}, 1, ok},
      {"blank STATUS reads as 0", {{"EXT", ""}}, 1, ok},
      {"blank TY1 is an other type", {{"", "3"}, {"", "0"}}, 1, okOther},
  };
  for (const RecordSetCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlarmTableForTesting();
    ClearEventLog(dir_.File("log"));
    WriteResultTable(kRef, c.rows);
    AddRunningAlarm(kRef);
    window_.sent = 0;
    // The pass returns 1 only when it settled an alarm; a settled alarm's CheckCount reads 0, an
    // open one's 1, and only settling sends a window message.
    EXPECT_EQ(AlarmOutcomePass(db_, settings_), c.logLine ? 1 : 0);
    AlarmEntry entry = Slot(0);
    EXPECT_EQ(entry.MasterStatus, c.statusAfterFirstPass);
    EXPECT_EQ(entry.CheckCount, c.logLine ? 0 : 1);
    EXPECT_EQ(window_.sent, c.logLine ? 1 : 0);
    EXPECT_EQ(Log(),
              c.logLine ? std::vector<std::string>{Line(c.logLine)} : std::vector<std::string>{});
  }
  // Across all cases no message went out while the alarm mutex was held.
  EXPECT_EQ(window_.sentWhileLocked, 0);
}

// Checks 1 and 2 leave the alarm open; the third reaches MaxAlarmDbChecks and gives it up as
// failed with CheckCount kept at 3, and later passes skip it because its MasterStatus is no longer
// 0.
TEST_F(AlarmOutcomeTest, GivesUpAfterMaxAlarmDbChecks) {
  settings_.MaxAlarmDbChecks = 3;
  WriteResultTable(kRef, {{"EXT", "3"}, {"GSM", "-1"}});
  AddRunningAlarm(kRef);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);
  EXPECT_EQ(Slot(0).CheckCount, 2);
  EXPECT_EQ(Slot(0).MasterStatus, 0);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(Slot(0).MasterStatus, 2);
  EXPECT_EQ(Slot(0).CheckCount, 3);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);  // settled: never looked at again
  EXPECT_EQ(Slot(0).CheckCount, 3);
  EXPECT_EQ(Log(),
            std::vector<std::string>{Line("ERROR: Master alarm has failed (No status set)")});
  EXPECT_EQ(window_.sent, 1);
}

// Without a table each pass logs the opening error; on the last allowed check the alarm is given
// up with status 5, "No database", after that check's own opening error.
TEST_F(AlarmOutcomeTest, MissingTableIsCountedThenNoDatabase) {
  settings_.MaxAlarmDbChecks = 2;
  AddRunningAlarm(kRef);
  // DbPath is mapped under the drive root with backslashes turned into slashes, and the table is
  // "<ref>.dbf".
  const std::string table = dir_.File("root/zqt/log/") + kRef + ".dbf";
  EXPECT_EQ(ResultTablePath(settings_, kRef), table);
  const std::string opening = "ERROR opening alarmdb: " + table;
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);
  EXPECT_EQ(Log(), std::vector<std::string>{Line(opening.c_str())});
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(Slot(0).MasterStatus, 5);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{Line(opening.c_str()), Line(opening.c_str()),
                                      Line("ERROR: Master alarm has failed (No database)")}));
}

// A file that exists but does not open as a table gives status 2 ("No status set") rather than 5;
// the first of the two log lines is the opening error.
TEST_F(AlarmOutcomeTest, DamagedTableCountsAsNotOpenedButExists) {
  settings_.MaxAlarmDbChecks = 1;
  WriteFileText(ResultTablePath(settings_, kRef), "\x03 broken");
  AddRunningAlarm(kRef);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(Slot(0).MasterStatus, 2);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], Line("ERROR: Master alarm has failed (No status set)"));
}

// Without a STATUS field no record gives a result, so the alarm stays open and is counted.
TEST_F(AlarmOutcomeTest, TableWithoutStatusFieldHasNoResult) {
  settings_.MaxAlarmDbChecks = 5;
  WriteResultTable(kRef, {{"EXT", ""}, {"FAX", ""}}, false);
  AddRunningAlarm(kRef);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);
  EXPECT_EQ(Slot(0).MasterStatus, 0);
  EXPECT_EQ(Slot(0).CheckCount, 1);
}

// A table with no records settles the alarm with status 4 and sends one message.
TEST_F(AlarmOutcomeTest, EmptyTableMeansEmptyGroup) {
  WriteResultTable(kRef, {});
  AddRunningAlarm(kRef);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(Slot(0).MasterStatus, 4);
  EXPECT_TRUE(Log().empty());  // the line is an extended one
  EXPECT_EQ(window_.sent, 1);

  // The same table read again with the extended log on, on a fresh alarm.
  g_settings.WriteExtendedLog = 1;
  ClearAlarmTableForTesting();
  AddRunningAlarm(kRef);
  AlarmOutcomePass(db_, settings_);
  EXPECT_EQ(Log(),
            std::vector<std::string>{Line(
                ("No records found in alarmdb: " + ResultTablePath(settings_, kRef)).c_str())});
}

TEST_F(AlarmOutcomeTest, ExtendedLogTellsWhatWasRead) {
  g_settings.WriteExtendedLog = 1;
  WriteResultTable(kRef, {{"EXT", "3"}, {"GSM", "6"}, {"INT", "0"}, {"EXT", "3"}});
  AddRunningAlarm(kRef);
  AlarmOutcomePass(db_, settings_);
  const std::string read =
      "Read status from alarmdb: " + ResultTablePath(settings_, kRef) + " with 4 records";
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       Line(read.c_str()), Line("Read status ok 1  Phone count: 3  Error count: 1"),
                       Line("Master alarm was successfull (phonetype with valid status found)")}));
}

// Group 8 settles with status 1 without a table; the alarm inserted later is in slot 0 and logged
// first, and both settlements in one pass still send a single message.
TEST_F(AlarmOutcomeTest, AlarmGroupEightSettlesWithoutATable) {
  WriteAlarmGroup(kRef, "8");
  AddRunningAlarm(kRef);
  const char other[] = "5f3a9c02";
  WriteAlarmGroup(other, "7");
  WriteResultTable(other, {{"GSM", "3"}});
  AddRunningAlarm(other, 4712);
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(Slot(1).MasterStatus, 1);
  EXPECT_EQ(Slot(0).MasterStatus, 2);
  EXPECT_EQ(
      Log(),
      (std::vector<std::string>{
          Line("ERROR: Master alarm has failed (All phonetypes have status error)", other, 4712),
          Line("Master alarm with empty group")}));
  EXPECT_EQ(window_.sent, 1);
}

TEST_F(AlarmOutcomeTest, OnlyRunningAlarmsWithEightCharacterReferencesInSlots0To31) {
  // With one allowed check any examined entry would be settled and logged, so zero counts and an
  // empty log show that none was examined: references of 7, 9, 0 and 7 characters, a settled alarm
  // with status 3, and slot 32.
  settings_.MaxAlarmDbChecks = 1;  // an examined entry would be settled at once
  const char* refs[] = {"1234567", "123456789", "", "5f3a9c0"};
  for (const char* ref : refs) AddRunningAlarm(ref);
  AlarmEntry settled;
  settled.AlarmKey = 20;
  CopyField(settled.AlarmRef, "5f3a9c03");
  settled.MasterStatus = 3;
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    InsertAlarmEntry(settled);
    // An alarm in slot 32 is out of the check's range.
    g_alarmTable[32].AlarmKey = 30;
    CopyField(g_alarmTable[32].AlarmRef, "5f3a9c04");
  }
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 0);
  for (int slot = 0; slot < kAlarmSlots; ++slot) {
    AlarmEntry entry = Slot(slot);
    EXPECT_EQ(entry.CheckCount, 0) << slot;
  }
  EXPECT_EQ(Slot(0).MasterStatus, 3);
  EXPECT_EQ(Slot(32).MasterStatus, 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(window_.sent, 0);
}

// Slot s holds alarm i = 31 - s: status "0" settles as 1, "3" as 2 and "-1" stays 0, so slot 0 (i
// = 31, 31 % 3 = 1) ends with 2; one message covers the whole pass.
TEST_F(AlarmOutcomeTest, SettlesEveryRunningAlarmOfThePass) {
  const char* kinds[] = {"0", "3", "-1"};
  for (int i = 0; i < 32; ++i) {
    char ref[9];
    // %08x gives exactly eight hex digits, which fit in ref[9] with the NUL.
    snprintf(ref, sizeof ref, "%08x", 0x5f3a0000 + i);
    WriteResultTable(ref, {{"EXT", kinds[i % 3]}});
    AddRunningAlarm(ref, 100 + i);
  }
  EXPECT_EQ(AlarmOutcomePass(db_, settings_), 1);
  EXPECT_EQ(window_.sent, 1);
  for (int slot = 0; slot < 32; ++slot) {
    int i = 31 - slot;
    EXPECT_EQ(Slot(slot).MasterStatus, i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 0) << slot;
  }
}

// Unset keys are read as "\zqt\log" and 10 and written to dedurevad.ini; values present are used
// as they are, -2 included, and "D:\Data\" maps to root/d/Data/, while AlarmLogPath stays under
// root/zqt/log.
TEST_F(AlarmOutcomeTest, SettingsAreWrittenBackWhenUnset) {
  OutcomeSettings read{};
  ReadOutcomeSettings(&read);
  EXPECT_STREQ(read.DbPath, "\\zqt\\log");
  EXPECT_EQ(read.MaxAlarmDbChecks, 10);
  char text[64];
  ReadProfileString(kSectionConfig, kKeyDbPath, "?", text, sizeof text, kDedurevadIni);
  EXPECT_STREQ(text, "\\zqt\\log");
  ReadProfileString(kSectionConfig, kKeyMaxAlarmDbChecks, "?", text, sizeof text, kDedurevadIni);
  EXPECT_STREQ(text, "10");

  WriteProfileString(kSectionConfig, kKeyDbPath, "D:\\Data\\", kDedurevadIni);
  WriteProfileString(kSectionConfig, kKeyMaxAlarmDbChecks, "-2", kDedurevadIni);
  ReadOutcomeSettings(&read);
  EXPECT_STREQ(read.DbPath, "D:\\Data\\");
  EXPECT_EQ(read.MaxAlarmDbChecks, -2);
  EXPECT_EQ(ResultTablePath(read, kRef), dir_.File("root/d/Data/") + kRef + ".dbf");
  ReadProfileString(kSectionConfig, kKeyMaxAlarmDbChecks, "?", text, sizeof text, kDedurevadIni);
  EXPECT_STREQ(text, "-2");
  EXPECT_EQ(AlarmLogPath(kRef), dir_.File("root/zqt/log/") + kRef + ".log");
}

// Fake clock whose sleeps end the run after a number of passes.
class PassLimitEnv : public FakeEnv {
 public:
  // Each pause counts down, and the one that reaches 0 clears g_bRunning so the loop ends after
  // it.
  explicit PassLimitEnv(int passes) : passes_(passes) {}
  bool Sleep(int ms) override {
    FakeEnv::Sleep(ms);
    if (--passes_ <= 0) g_bRunning = 0;
    return true;
  }

 private:
  int passes_;
};

// No table and three checks allowed: three opening errors, then "No database" on the third check;
// four 10 s pauses, one message, and the unset DbPath written back with its default.
TEST_F(AlarmOutcomeTest, ThreadReadsSettingsOnceAndPausesTenSecondsBetweenPasses) {
  WriteProfileString(kSectionConfig, kKeyMaxAlarmDbChecks, "3", kDedurevadIni);
  AddRunningAlarm(kRef);
  PassLimitEnv env(4);
  SetEnv(&env);
  g_bRunning = 1;
  AlarmOutcomeThread();
  SetEnv(nullptr);
  EXPECT_EQ(env.Sleeps(), (std::vector<int>{10000, 10000, 10000, 10000}));
  EXPECT_EQ(Slot(0).MasterStatus, 5);
  EXPECT_EQ(Slot(0).CheckCount, 3);
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3], Line("ERROR: Master alarm has failed (No database)"));
  EXPECT_EQ(window_.sent, 1);
  char text[64];
  ReadProfileString(kSectionConfig, kKeyDbPath, "?", text, sizeof text, kDedurevadIni);
  EXPECT_STREQ(text, "\\zqt\\log");
}

// With the run flag already clear the thread neither checks nor pauses.
TEST_F(AlarmOutcomeTest, ThreadDoesNothingOnceTheRunFlagIsClear) {
  AddRunningAlarm(kRef);
  PassLimitEnv env(1);
  SetEnv(&env);
  g_bRunning = 0;
  AlarmOutcomeThread();
  SetEnv(nullptr);
  EXPECT_TRUE(env.Sleeps().empty());
  EXPECT_EQ(Slot(0).CheckCount, 0);
}

}  // namespace

namespace {

// A stop signal sets the shutdown event a moment before the run flag is cleared: a pause cut
// short by shutdown ends the thread, it never starts another pass (which would count checks
// and give up alarms on the way out).
TEST_F(AlarmOutcomeTest, PauseCutShortByShutdownEndsTheThread) {
  // 1000 allowed checks keep the alarm from being given up, so any second pass would show only as
  // a second check.
  WriteProfileString(kSectionConfig, kKeyMaxAlarmDbChecks, "1000", kDedurevadIni);
  AddRunningAlarm(kRef);
  FakeEnv env;
  // Stops a thread that keeps looping after five pauses, so a failing test still ends.
  env.onSleep = [&env](int) {
    if (env.Sleeps().size() >= 5) g_bRunning = 0;  // a loop that went on stops here
  };
  SetEnv(&env);
  g_bRunning = 1;
  // Shutdown is requested before the thread starts: it makes one pass, its first pause ends at
  // once and it returns.
  RequestShutdown();
  AlarmOutcomeThread();
  // Cleared so later tests do not start in shutdown.
  ResetShutdownForTesting();
  SetEnv(nullptr);
  EXPECT_EQ(env.Sleeps(), std::vector<int>{10000});
  EXPECT_EQ(Slot(0).CheckCount, 1);
  EXPECT_EQ(Slot(0).MasterStatus, 0);
}

}  // namespace
