// The real controller program, headless: the first start on an empty configuration, the one
// controller per Windows directory, the host entry reset, SIGHUP and SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/controller_process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Fixture giving each test its own tree: W as the Windows directory, R as the drive root with a
// zqt folder, and run as the working directory whose log folder receives the day's log.
// SetWindowsDirectory points the test's own ReadProfileInt and WriteProfileString calls at the
// same W directory the controller is given.
class ControllerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "W");
    std::filesystem::create_directories(dir_ / "R/zqt");
    std::filesystem::create_directories(dir_ / "run/log");
    SetWindowsDirectory(dir_ / "W");
  }
  // Starts the real binary headless with this tree and the given computer name. PATH=/nonexistent
  // means no program can be found by name through PATH.
  bool Start(ControllerProcess& p, const std::string& name = "E2EPC") {
    return p.Start(DEDUREVAD_BINARY,
                   {"--headless", "--windows-dir", dir_ / "W", "--drive-root", dir_ / "R",
                    "--computer-name", name},
                   dir_ / "run", {"PATH=/nonexistent"});
  }
  std::string TodaysLog() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[40];
    // Day first, then month plus one: on 5 March the name is run/log/dedurevad_0503.log.
    snprintf(name, sizeof name, "run/log/dedurevad_%02d%02d.log", t.tm_mday, t.tm_mon + 1);
    return ReadFileText(dir_ / name);
  }
  // The start line is what every test waits for before it signals or reads settings back.
  bool Started() { return TodaysLog().find("Start of Master / Slave Controller") != std::string::npos; }
  TempDir dir_;
};

TEST_F(ControllerE2eTest, FirstStartWritesDefaultsAndLogsItsStart) {
  ControllerProcess p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));

  std::string ini = ReadFileText(dir_ / "W/dedurevad.ini");
  // A default of -9 that the program never writes tells a missing key apart from a written
  // default.
  EXPECT_EQ(ReadProfileInt("Config", "WatchTimeout", -9, "dedurevad.ini"), 4);
  EXPECT_EQ(ReadProfileInt("Config", "SlaveTimeout", -9, "dedurevad.ini"), 10);
  EXPECT_EQ(ReadProfileInt("Config", "WDogIntervalMin", -9, "dedurevad.ini"), 2);
  EXPECT_EQ(ReadProfileInt("Config", "WriteExtendedLog", -9, "dedurevad.ini"), 0);
  // These two keys must not be written on a first start at all.
  EXPECT_EQ(ini.find("SocketPort"), std::string::npos);
  EXPECT_EQ(ini.find("WatchPath"), std::string::npos);
  EXPECT_EQ(ReadProfileInt("SETTINGS", "ResolveHosts", -9, "zqt.ini"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "R/zqt/dedurevad"));

  std::string log = TodaysLog();
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char date[48];
  snprintf(date, sizeof date, "%02d.%02d.%d, ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  const std::string tail = ", 0, , Start of Master / Slave Controller\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // Searching from size - 3 skips the final CR LF and finds the newline ending the previous line.
  // For "A\r\nB\r\n" (size 6) it finds index 2, so the line starts at 3; npos means the start line
  // is the file's first.
  size_t lineStart = log.rfind('\n', log.size() - 3);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  EXPECT_EQ(log.substr(lineStart, strlen(date)), date);
  // "DD.MM.YYYY, " is 12 characters, the hour fills 12–13, so the colons sit at 14 and 17.
  EXPECT_EQ(log[lineStart + 14], ':');
  EXPECT_EQ(log[lineStart + 17], ':');

  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitForExit(10s), 0);
}

TEST_F(ControllerE2eTest, SecondStartWithTheSameWindowsDirectoryEndsAtOnce) {
  ControllerProcess first;
  ASSERT_TRUE(Start(first));
  ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));
  std::string logBefore = TodaysLog();
  // With the file gone, any settings the second start read or wrote would bring it back.
  std::filesystem::remove(dir_ / "W/dedurevad.ini");

  ControllerProcess second;
  ASSERT_TRUE(Start(second));
  EXPECT_EQ(second.WaitForExit(5s), 0);
  EXPECT_EQ(TodaysLog(), logBefore) << "the second start writes no log line";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "W/dedurevad.ini")) << "and reads no settings";
  EXPECT_TRUE(first.Running());
  first.Signal(SIGINT);
  EXPECT_EQ(first.WaitForExit(10s), 0);
}

TEST_F(ControllerE2eTest, HostEntriesWithAnAddressAreResetAtStartWhenTheWatchdogRuns) {
  // The first round uses a watchdog interval of 2 and the second uses 0. Only with a running
  // watchdog is entry 1 (a full address) reset to status 0 and loss count 0. Entry 2's short
  // address and AlarmLossCnt1 stay as written in both rounds.
  for (int interval : {2, 0}) {
    // Entry 1 names this computer, so the watchdog never polls it; entry 2's address is short.
    WriteFileText(dir_ / "W/dedurevad.ini",
                  "[Config]\r\nWDogIntervalMin=" + std::to_string(interval) +
                      "\r\n[WDog_E2EPC]\r\nHostIp1=127.0.0.1\r\nHostName1=e2epc\r\n"
                      "HostStatus1=5\r\nHostLossCnt1=9\r\nAlarmLossCnt1=2\r\n"
                      "HostIp2=1.2.3\r\nHostStatus2=5\r\nHostLossCnt2=9\r\n");
    // A fresh log folder keeps the previous round's start line from satisfying Started().
    std::filesystem::remove_all(dir_ / "run/log");
    std::filesystem::create_directories(dir_ / "run/log");
    ControllerProcess p;
    ASSERT_TRUE(Start(p));
    ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));
    int expectedStatus1 = interval > 0 ? 0 : 5, expectedLoss1 = interval > 0 ? 0 : 9;
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostStatus1", -1, "dedurevad.ini"), expectedStatus1);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostLossCnt1", -1, "dedurevad.ini"), expectedLoss1);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "AlarmLossCnt1", -1, "dedurevad.ini"), 2);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostStatus2", -1, "dedurevad.ini"), 5);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostLossCnt2", -1, "dedurevad.ini"), 9);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.WaitForExit(10s), 0);
  }
}

TEST_F(ControllerE2eTest, SighupReadsTheSettingsAgain) {
  ControllerProcess p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));
  // Putting 0 here shows the re-read: after SIGHUP the program writes back 10 in place of 0.
  ASSERT_TRUE(WriteProfileString("Config", "SlaveTimeout", "0", "dedurevad.ini"));
  p.Signal(SIGHUP);
  EXPECT_TRUE(WaitUntil(
      [] { return ReadProfileInt("Config", "SlaveTimeout", -1, "dedurevad.ini") == 10; }, 5s));
  EXPECT_TRUE(p.Running());
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitForExit(10s), 0);
}

// A settings file the controller cannot read must keep its exact bytes, and no file named
// "dedurevad.ini." plus a suffix may be left in W.
TEST_F(ControllerE2eTest, SettingsFileThatCannotBeReadKeepsEveryByte) {
  const std::string text =
      "; written by hand\r\n[Config]\r\nWatchTimeout=0\r\nSlaveTimeout=0\r\n\r\n"
      "[WDog_E2EPC]\r\nHostIp1=127.0.0.1\r\nHostStatus1=5\r\nHostLossCnt1=9\r\n";
  const std::string ini = dir_ / "W/dedurevad.ini";
  WriteFileText(ini, text);
  ControllerProcess p;
  // Root reads a file whatever its mode, so the controller runs through setpriv as uid and gid
  // 65534. It owns the directory but not the file.
  if (geteuid() == 0) {
    // Everything belongs to an ordinary user but the settings file, which stays root's alone:
    // the controller runs as that user, who could replace the file but cannot read it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir_.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(ini.c_str(), 0, 0), 0);
    chmod(ini.c_str(), 0600);
    ASSERT_TRUE(p.Start("/usr/bin/setpriv",
                        {"--reuid=65534", "--regid=65534", "--clear-groups", DEDUREVAD_BINARY,
                         "--headless", "--windows-dir", dir_ / "W", "--drive-root", dir_ / "R",
                         "--computer-name", "E2EPC"},
                        dir_ / "run", {"PATH=/nonexistent"}));
  } else {
    // Without root, mode 0 is enough to make the owner's read fail.
    chmod(ini.c_str(), 0);
    ASSERT_TRUE(Start(p));
  }
  ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));
  p.Signal(SIGHUP);  // reads, and would write back, once more
  std::this_thread::sleep_for(500ms);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitForExit(10s), 0);
  // Read permission comes back only so the test can compare the bytes.
  chmod(ini.c_str(), 0600);
  EXPECT_EQ(ReadFileText(ini), text);
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "W"))
    EXPECT_EQ(e.path().filename().string().rfind("dedurevad.ini.", 0), std::string::npos)
        << "temporary file left: " << e.path();
}

TEST_F(ControllerE2eTest, SigintEndsTheControllerAlsoWhenStartedWithItIgnored) {
  // A background job of a non-interactive shell starts with SIGINT ignored.
  ControllerProcess p;
  // Ignored dispositions are kept across exec, so the child starts with SIGINT ignored. The test's
  // own handler is restored at once.
  auto previous = signal(SIGINT, SIG_IGN);
  bool started = Start(p);
  signal(SIGINT, previous);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitUntil([&] { return Started(); }, 10s));
  p.Signal(SIGINT);
  EXPECT_EQ(p.WaitForExit(10s), 0);
}

// Help and version exit with 0. An unknown option, or --windows-dir without its value, exits with
// 2.
TEST_F(ControllerE2eTest, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {{{"--help"}, 0}, {{"--version"}, 0}, {{"--nonsense"}, 2}, {{"--windows-dir"}, 2}};
  for (const Case& c : cases) {
    ControllerProcess p;
    ASSERT_TRUE(p.Start(DEDUREVAD_BINARY, c.args, dir_.path()));
    EXPECT_EQ(p.WaitForExit(5s), c.exitCode) << c.args[0];
  }
}

}  // namespace
