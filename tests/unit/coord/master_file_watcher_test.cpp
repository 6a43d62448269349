// Tests of the master-alarm file watcher with real files in a temporary directory and a fake
// clock: new and updated entries, log lines, deletion, the pauses of a scan and the loop.
#include "coord/master_file_watcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/fs/dir_watch.h"
#include "platform/fs/file_search.h"
#include "platform/sys/shutdown.h"
#include "tests/unit/coord/coord_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The file uses INI form with CRLF line ends. The date is always the same, and Status is what the
// tests later read back as MasterStatus.
std::string AlarmFile(int key, const char* ref, int type, int status, const char* name = "Fire") {
  return "[Alarm]\r\nAlarmKey=" + std::to_string(key) + "\r\nAlarmName=" + name +
         "\r\nAlarmDate=12.12.2026 10:00:00\r\nAlarmRef=" + ref +
         "\r\nType=" + std::to_string(type) + "\r\nStatus=" + std::to_string(status) + "\r\n";
}

class MasterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetShutdownForTesting();
    ClearAlarmTableForTesting();
    // The watched directory is a subdirectory of root_, made fresh for each test because root_ is
    // a new TempDir.
    mkdir(watch_.c_str(), 0755);
    UseLogDirectory(logs_.path());
    g_settings.SetWatchPath(watch_.c_str());
  }
  // Writes a file into the watched directory and processes it.
  int Drop(const std::string& name, const std::string& content) {
    std::string path = watch_ + "/" + name;
    EXPECT_TRUE(WriteFileText(path, content));
    int result = ProcessMasterAlarmFile(path);
    EXPECT_FALSE(FileExists(path)) << name;
    return result;
  }
  // A slot counts as used when it has a key or a reference. Files read as all defaults therefore
  // add nothing to this count.
  static int UsedSlots() {
    int n = 0;
    for (const AlarmEntry& e : g_alarmTable) n += e.AlarmKey != 0 || e.AlarmRef[0] != '\0';
    return n;
  }
  ScopedFakeEnv clock_;
  ScopedWindow window_;
  TempDir logs_;
  TempDir root_;
  // This member is declared after root_ and so is initialised after it, which root_.File needs.
  std::string watch_ = root_.File("dedurevad");
};

// A master file fills slot 0 with SS_PENDING, MS_RUNNING and CheckCount 0, writes one log line and
// sends one message.
TEST_F(MasterFileTest, MasterAlarmFileMakesAPendingEntryAndIsDeleted) {
  EXPECT_EQ(Drop("a.zqm", AlarmFile(4711, "6a5c1e00", 0, 0)), MF_INSERTED);
  const AlarmEntry& e = g_alarmTable[0];
  EXPECT_EQ(e.AlarmKey, 4711);
  EXPECT_STREQ(e.AlarmName, "Fire");
  EXPECT_STREQ(e.AlarmDate, "12.12.2026 10:00:00");
  EXPECT_STREQ(e.AlarmRef, "6a5c1e00");
  EXPECT_EQ(e.Type, 0);
  EXPECT_EQ(e.SlaveStatus, SS_PENDING);
  EXPECT_EQ(e.MasterStatus, MS_RUNNING);
  EXPECT_EQ(e.CheckCount, 0);
  EXPECT_EQ(LogLines(logs_.path()), Lines{"4711, 6a5c1e00, New master alarm found"});
  EXPECT_EQ(window_.window.sent.load(), 1);
  // The same reference again makes a second entry.
  EXPECT_EQ(Drop("b.zqm", AlarmFile(4711, "6a5c1e00", 0, 7)), MF_INSERTED);
  EXPECT_EQ(UsedSlots(), 2);
  EXPECT_EQ(g_alarmTable[0].MasterStatus, 7);
  EXPECT_EQ(window_.window.sent.load(), 2);
}

TEST_F(MasterFileTest, SlaveAlarmFilesUpdateTheirEntry) {
  struct Step {
    int status;
    int result, master, slave;
  } steps[] = {
      {10, MF_INSERTED, 10, SS_PENDING},  {10, MF_UPDATED, 10, SS_PENDING},
      {11, MF_UPDATED, 11, SS_CANCELLED}, {10, MF_UPDATED, 10, SS_CANCELLED},
      {13, MF_UPDATED, 13, SS_STARTED},   {12, MF_UPDATED, 12, SS_STARTED},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Drop("slave.zqm", AlarmFile(4711, "6a5c1e00", 2, s.status)), s.result);
    EXPECT_EQ(UsedSlots(), 1);
    EXPECT_EQ(g_alarmTable[0].MasterStatus, s.master) << s.status;
    EXPECT_EQ(g_alarmTable[0].SlaveStatus, s.slave) << s.status;
    EXPECT_EQ(g_alarmTable[0].Type, 2);
  }
  // Inserts and updates alike write the same slave line, one per file.
  Lines log = LogLines(logs_.path());
  ASSERT_EQ(log.size(), 6u);
  for (const std::string& line : log)
    EXPECT_EQ(line, "4711, 6a5c1e00, New alarm from slave 2 found");
}

TEST_F(MasterFileTest, SlaveAlarmWithAnUnknownReferenceIsNewAndPending) {
  // The stored entry has another reference, so the type 3 file inserts. Its entry goes in front,
  // pushing the old one to slot 1, and its slave status is pending even though its status is 13.
  InsertAlarmEntry(AlarmEntry{4711, "x", "", "other", 0, 0, 0, 0});
  EXPECT_EQ(Drop("s.zqm", AlarmFile(4712, "6a5c1e09", 3, 13)), MF_INSERTED);
  EXPECT_EQ(g_alarmTable[0].SlaveStatus, SS_PENDING);
  EXPECT_EQ(g_alarmTable[0].MasterStatus, 13);
  EXPECT_EQ(g_alarmTable[1].AlarmKey, 4711);
}

TEST_F(MasterFileTest, NegativeTypeMakesANewEntryLoggedAsFromASlave) {
  // Key and reference both match, yet a type -1 file inserts a second entry instead of updating.
  // It keeps type -1 and is logged as coming from slave -1.
  InsertAlarmEntry(AlarmEntry{4711, "", "", "6a5c1e00", 0, 0, 0, 0});
  EXPECT_EQ(Drop("n.zqm", AlarmFile(4711, "6a5c1e00", -1, 11)), MF_INSERTED);
  EXPECT_EQ(UsedSlots(), 2);
  EXPECT_EQ(g_alarmTable[0].Type, -1);
  EXPECT_EQ(g_alarmTable[0].SlaveStatus, SS_PENDING);
  EXPECT_EQ(LogLines(logs_.path()), Lines{"4711, 6a5c1e00, New alarm from slave -1 found"});
}

TEST_F(MasterFileTest, FileThatVanishesOrStaysIsNeverDeletedUnreadNorEnteredTwice) {
  struct Case {
    const char* what;
    int missingAtStatus;  // the status call (1 before reading, 2 before deleting) that finds
                          // the file gone; 0 for none
    bool removeFails;
    int result;
    int logLines;  // "New master alarm found"
    bool told;     // the window was told
    bool removed;  // the file is gone afterwards
  } cases[] = {
      {"gone before it was read", 1, false, MF_GONE, 0, false, false},
      {"gone after it was read", 2, false, MF_INSERTED, 1, true, false},
      {"cannot be removed", 0, true, MF_INSERTED, 1, true, false},
      {"stays as it was", 0, false, MF_INSERTED, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAlarmTableForTesting();
    ClearEventLog(logs_.path());
    window_.window.sent = 0;
    const std::string path = watch_ + "/v.zqm";
    ASSERT_TRUE(WriteFileText(path, AlarmFile(4711, "6a5c1e00", 0, 0)));
    int statusCalls = 0;
    // The hook counts only status calls on this path, so missingAtStatus 2 hits the second check.
    clock_.env.fileFault = [&](FakeEnv::FileCall call, const std::string& p) {
      if (p != path) return FakeEnv::FileFault::kNone;
      if (call == FakeEnv::FileCall::kStatus && ++statusCalls == c.missingAtStatus)
        return FakeEnv::FileFault::kMissing;
      if (call == FakeEnv::FileCall::kRemove && c.removeFails) return FakeEnv::FileFault::kMissing;
      return FakeEnv::FileFault::kNone;
    };
    EXPECT_EQ(ProcessMasterAlarmFile(path), c.result);
    // The hook is cleared before the checks so that later calls on the path are not faulted.
    clock_.env.fileFault = nullptr;
    EXPECT_EQ(UsedSlots(), c.result == MF_GONE ? 0 : 1);
    EXPECT_EQ(LogLines(logs_.path()), Lines(c.logLines, "4711, 6a5c1e00, New master alarm found"));
    EXPECT_EQ(window_.window.sent.load(), c.told ? 1 : 0);
    EXPECT_EQ(FileExists(path), !c.removed);
    // Removes any file a case left so the next case starts from its own write.
    unlink(path.c_str());
  }
}

TEST_F(MasterFileTest, EmptyOrBrokenFilesGiveDefaultsAndAreDeleted) {
  // An empty file, binary junk and a file with another section each insert an entry with defaults:
  // key 0, empty reference, type 0. Each is logged and deleted.
  EXPECT_EQ(Drop("empty.zqm", ""), MF_INSERTED);
  EXPECT_EQ(Drop("junk.zqm", std::string("\x01\x02[[[\xff=\n=\r\n", 11)), MF_INSERTED);
  EXPECT_EQ(Drop("other.zqm", "[Other]\nAlarmKey=12\n"), MF_INSERTED);
  EXPECT_EQ(UsedSlots(), 0);  // three entries without number or reference
  EXPECT_EQ(g_alarmTable[2].Type, 0);
  EXPECT_EQ(LogLines(logs_.path()),
            (Lines{"0, , New master alarm found", "0, , New master alarm found",
                   "0, , New master alarm found"}));
}

TEST_F(MasterFileTest, LongValuesAreCut) {
  std::string name(200, 'n');
  std::string ref(60, 'f');
  EXPECT_EQ(Drop("l.zqm", AlarmFile(20, ref.c_str(), 0, 0, name.c_str())), MF_INSERTED);
  // The name is cut to 79 characters and the reference to 39.
  EXPECT_EQ(std::string(g_alarmTable[0].AlarmName), std::string(79, 'n'));
  EXPECT_EQ(std::string(g_alarmTable[0].AlarmRef), std::string(39, 'f'));
}

// A missing path and a name with a backslash both give MF_GONE. The backslash file stays on disk,
// and neither one makes an entry, log line or message.
TEST_F(MasterFileTest, VanishedFilesAndNamesWithBackslashesAreLeftAlone) {
  EXPECT_EQ(ProcessMasterAlarmFile(watch_ + "/gone.zqm"), MF_GONE);
  std::string odd = watch_ + "/a\\b.zqm";
  ASSERT_TRUE(WriteFileText(odd, AlarmFile(4711, "6a5c1e00", 0, 0)));
  EXPECT_EQ(ProcessMasterAlarmFile(odd), MF_GONE);
  EXPECT_TRUE(FileExists(odd));
  EXPECT_EQ(UsedSlots(), 0);
  EXPECT_EQ(LogLines(logs_.path()), Lines{});
  EXPECT_EQ(window_.window.sent.load(), 0);
}

TEST_F(MasterFileTest, ScanProcessesEveryZqmFileWithItsPauses) {
  ASSERT_TRUE(WriteFileText(watch_ + "/1.zqm", AlarmFile(11, "r1", 0, 0)));
  ASSERT_TRUE(WriteFileText(watch_ + "/2.ZQM", AlarmFile(12, "r2", 0, 0)));
  ASSERT_TRUE(WriteFileText(watch_ + "/3.zqm", AlarmFile(13, "r3", 0, 0)));
  ASSERT_TRUE(WriteFileText(watch_ + "/note.txt", "x"));
  ASSERT_TRUE(WriteFileText(watch_ + "/3.zqm.tmp", "x"));
  mkdir((watch_ + "/dir.zqm").c_str(), 0755);
  clock_.env.ClearSleeps();
  // Three files are processed, since the suffix matches in either case. Each file brings a 100 and
  // a 200 ms pause, and the scan ends with 1000 ms.
  EXPECT_EQ(ScanWatchDirectory(WatchDirectory()), 3);
  EXPECT_EQ(clock_.env.Sleeps(), (std::vector<int>{100, 200, 100, 200, 100, 200, 1000}));
  EXPECT_EQ(UsedSlots(), 3);
  EXPECT_NE(FindAlarmByRef("r2"), -1);
  std::vector<std::string> left;
  // The dir.zqm directory is not counted here, so only the two other files are left.
  EXPECT_EQ(FindFilesWithSuffix(watch_.c_str(), "", &left), 2);  // note.txt and 3.zqm.tmp
  clock_.env.ClearSleeps();
  // A scan that finds no .zqm file makes no pause, and a missing directory gives 0.
  EXPECT_EQ(ScanWatchDirectory(WatchDirectory()), 0);
  EXPECT_EQ(clock_.env.Sleeps(), std::vector<int>{});
  EXPECT_EQ(ScanWatchDirectory(root_.File("missing")), 0);
}

TEST_F(MasterFileTest, ShutdownStopsAScanBeforeTheNextFileIsRead) {
  ASSERT_TRUE(WriteFileText(watch_ + "/1.zqm", AlarmFile(11, "r1", 0, 0)));
  RequestShutdown();
  // With shutdown requested, the scan reads no file, so the file stays.
  EXPECT_EQ(ScanWatchDirectory(WatchDirectory()), 0);
  EXPECT_TRUE(FileExists(watch_ + "/1.zqm"));
  ResetShutdownForTesting();
}

TEST(DirectoryWatchTest, ChangeTimeOutAndShutdown) {
  ResetShutdownForTesting();
  TempDir dir;
  // Opening a missing directory gives -1, and waiting on -1 gives -1 as well.
  EXPECT_EQ(OpenDirectoryWatch(dir.File("missing").c_str()), -1);
  EXPECT_EQ(WaitDirectoryChange(-1, 1), -1);
  int watch = OpenDirectoryWatch(dir.path().c_str());
  ASSERT_GE(watch, 0);
  // A 1 ms wait with nothing changed returns 0.
  EXPECT_EQ(WaitDirectoryChange(watch, 1), 0);
  ASSERT_TRUE(WriteFileText(dir.File("a.zqm"), "x"));
  // Writing a file and renaming it are each reported as a change, 1.
  EXPECT_EQ(WaitDirectoryChange(watch, 5000), 1);
  EXPECT_EQ(WaitDirectoryChange(watch, 1), 0);  // the events were consumed
  ASSERT_EQ(rename(dir.File("a.zqm").c_str(), dir.File("b.zqm").c_str()), 0);
  EXPECT_EQ(WaitDirectoryChange(watch, 5000), 1);
  RequestShutdown();
  // Once shutdown is requested, a wait with no time limit returns -1 instead of blocking.
  EXPECT_EQ(WaitDirectoryChange(watch, -1), -1);
  ResetShutdownForTesting();
  CloseDirectoryWatch(watch);
}

// The loop runs with the real directory wait and the fake sleeper; WatchTimeout is 1 s.
class MasterFileLoopTest : public MasterFileTest {
 protected:
  void StartLoop() {
    // A one-second WatchTimeout keeps the loop's waits short.
    g_settings.WatchTimeout = 1;
    g_bRunning = 1;
    loop_ = std::thread([] { MasterFileLoop(); });
  }
  void TearDown() override {
    // Shutdown ends the loop's directory wait so the join returns; WatchTimeout is then set back
    // to 4.
    RequestShutdown();
    if (loop_.joinable()) loop_.join();
    ResetShutdownForTesting();
    g_settings.WatchTimeout = 4;
  }
  // Waits up to 10 s for an entry with ref.
  bool WaitForEntry(const char* ref) {
    // The loop thread writes the table, so the lookup holds g_AlarmMutex; 1000 tries of 10 ms give
    // the 10 s.
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(g_AlarmMutex);
        if (FindAlarmByRef(ref) >= 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::thread loop_;
};

TEST_F(MasterFileLoopTest, FilePlacedBeforeTheLoopIsFoundByTheTimedScan) {
  // The file is written before the loop begins watching, so finding it relies on a scan that no
  // change event started.
  ASSERT_TRUE(WriteFileText(watch_ + "/early.zqm", AlarmFile(4711, "early", 0, 0)));
  StartLoop();
  EXPECT_TRUE(WaitForEntry("early"));
  // The entry is made before the file is deleted (the log line comes between): wait for both.
  for (int i = 0; i < 500 && FileExists(watch_ + "/early.zqm"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(FileExists(watch_ + "/early.zqm"));
}

TEST_F(MasterFileLoopTest, FileWrittenWhileWatchingIsPickedUp) {
  StartLoop();
  // The 50 ms let the loop reach its directory wait before the file appears.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(WriteFileText(watch_ + "/late.zqm", AlarmFile(4712, "late", 0, 0)));
  EXPECT_TRUE(WaitForEntry("late"));
  for (int i = 0; i < 500 && FileExists(watch_ + "/late.zqm"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(FileExists(watch_ + "/late.zqm"));
}

TEST_F(MasterFileLoopTest, LoopEndsWhenTheRunFlagIsCleared) {
  // With the run flag cleared first, the loop returns at once; the second start checks that
  // shutdown cuts its wait short.
  g_bRunning = 0;
  g_settings.WatchTimeout = 1;
  std::thread loop([] { MasterFileLoop(); });
  loop.join();  // returns without waiting for a change
  g_bRunning = 1;
  StartLoop();
  RequestShutdown();
  loop_.join();  // shutdown cuts the one-second wait short
}

}  // namespace
