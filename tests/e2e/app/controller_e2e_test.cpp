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
#include "tests/support/controller_under_test.h"
#include "tests/support/event_log_reader.h"

using namespace std::chrono_literals;

namespace {

// One controller per test, headless, without the watchdog unless the test says otherwise.
class ControllerE2eTest : public ::testing::Test {
 protected:
  // Points the profile functions at this controller's Windows directory, so ReadProfileInt and
  // WriteProfileString below read and write its dedurevad.ini.
  void SetUp() override { SetWindowsDirectory(c_.WindowsDir()); }
  std::string Ini() const { return c_.Dir("W/dedurevad.ini"); }
  ControllerUnderTest c_{"E2EPC"};
};

TEST_F(ControllerE2eTest, FirstStartWritesDefaultsAndLogsItsStart) {
  c_.UseEmptySettings();
  ASSERT_TRUE(c_.Start()) << c_.Output();

  std::string ini = ReadFileText(Ini());
  // -9 is a value no default has, so a key missing from the file fails the comparison.
  EXPECT_EQ(ReadProfileInt("Config", "WatchTimeout", -9, "dedurevad.ini"), 4);
  EXPECT_EQ(ReadProfileInt("Config", "SlaveTimeout", -9, "dedurevad.ini"), 10);
  EXPECT_EQ(ReadProfileInt("Config", "WDogIntervalMin", -9, "dedurevad.ini"), 2);
  EXPECT_EQ(ReadProfileInt("Config", "WriteExtendedLog", -9, "dedurevad.ini"), 0);
  // Unlike the keys above, SocketPort and WatchPath are not written back on a first start.
  EXPECT_EQ(ini.find("SocketPort"), std::string::npos);
  EXPECT_EQ(ini.find("WatchPath"), std::string::npos);
  EXPECT_EQ(ReadProfileInt("SETTINGS", "ResolveHosts", -9, "zqt.ini"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c_.WatchDir()));

  std::string log = c_.LogText();
  time_t now = time(nullptr);
  struct tm t;
  gmtime_r(&now, &t);  // the controller runs with TZ=UTC
  char date[48];
  // Builds the expected line start: two-digit day, two-digit month, four-digit year, then ", ".
  snprintf(date, sizeof date, "%02d.%02d.%d, ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  const std::string tail = ", 0, , Start of Master / Slave Controller\r\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  // Searching from size - 3 skips the final \r\n, so this finds the newline that ends the previous
  // line. When there is none, the last line starts at 0.
  size_t lineStart = log.rfind('\n', log.size() - 3);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  EXPECT_EQ(log.substr(lineStart, strlen(date)), date);
  // After the 12 characters of the date part comes hh:mm:ss, so its colons sit at offsets 12 + 2
  // and 12 + 5.
  EXPECT_EQ(log[lineStart + 14], ':');
  EXPECT_EQ(log[lineStart + 17], ':');

  EXPECT_EQ(c_.Stop(), 0);
}

TEST_F(ControllerE2eTest, SecondStartWithTheSameWindowsDirectoryEndsAtOnce) {
  ASSERT_TRUE(c_.Start()) << c_.Output();
  std::string logBefore = c_.LogText();
  // With the file gone, a second start that read or wrote settings would be seen by the file
  // reappearing.
  std::filesystem::remove(Ini());

  ControllerProcess second;
  ASSERT_TRUE(second.Start(ProgramUnderTest(), c_.ProgramArguments(), c_.RunDir(),
                           c_.ProgramEnvironment()));
  EXPECT_EQ(second.WaitForExit(5s), 0);
  EXPECT_EQ(c_.LogText(), logBefore) << "the second start writes no log line";
  EXPECT_FALSE(std::filesystem::exists(Ini())) << "and reads no settings";
  EXPECT_TRUE(c_.Running());
  // SIGINT ends the first controller with exit code 0, the same as a clean stop.
  c_.process().Signal(SIGINT);
  EXPECT_EQ(c_.process().WaitForExit(10s), 0);
}

TEST_F(ControllerE2eTest, HostEntriesWithAnAddressAreResetAtStartWhenTheWatchdogRuns) {
  // With interval 2 the watchdog runs, and entry 1's status and loss count are reset to 0. With 0
  // they keep 5 and 9. AlarmLossCnt1 stays 2 in both rounds, and entry 2, whose address has only
  // three parts, is never reset.
  for (int interval : {2, 0}) {
    // Entry 1 names this computer, so the watchdog never polls it; entry 2's address is short.
    WriteFileText(Ini(), "[Config]\r\nSocketPort=" + std::to_string(c_.port()) +
                             "\r\nWDogIntervalMin=" + std::to_string(interval) +
                             "\r\n[WDog_E2EPC]\r\nHostIp1=127.0.0.1\r\nHostName1=e2epc\r\n"
                             "HostStatus1=5\r\nHostLossCnt1=9\r\nAlarmLossCnt1=2\r\n"
                             "HostIp2=1.2.3\r\nHostStatus2=5\r\nHostLossCnt2=9\r\n");
    // Each round starts with an empty event log.
    ClearEventLog(c_.LogDir());
    ASSERT_TRUE(c_.Start()) << c_.Output();
    int expectedStatus1 = interval > 0 ? 0 : 5, expectedLoss1 = interval > 0 ? 0 : 9;
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostStatus1", -1, "dedurevad.ini"), expectedStatus1);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostLossCnt1", -1, "dedurevad.ini"), expectedLoss1);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "AlarmLossCnt1", -1, "dedurevad.ini"), 2);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostStatus2", -1, "dedurevad.ini"), 5);
    EXPECT_EQ(ReadProfileInt("WDog_E2EPC", "HostLossCnt2", -1, "dedurevad.ini"), 9);
    EXPECT_EQ(c_.Stop(), 0);
  }
}

TEST_F(ControllerE2eTest, SighupReadsTheSettingsAgain) {
  ASSERT_TRUE(c_.Start()) << c_.Output();
  ASSERT_TRUE(WriteProfileString("Config", "SlaveTimeout", "0", "dedurevad.ini"));
  c_.process().Signal(SIGHUP);
  EXPECT_TRUE(WaitUntil(
      [] { return ReadProfileInt("Config", "SlaveTimeout", -1, "dedurevad.ini") == 10; }, 5s));
  EXPECT_TRUE(c_.Running());
  EXPECT_EQ(c_.Stop(), 0);
}

TEST_F(ControllerE2eTest, SettingsFileThatCannotBeReadKeepsEveryByte) {
  const std::string text =
      "; written by hand\r\n[Config]\r\nWatchTimeout=0\r\nSlaveTimeout=0\r\n\r\n"
      "[WDog_E2EPC]\r\nHostIp1=127.0.0.1\r\nHostStatus1=5\r\nHostLossCnt1=9\r\n";
  c_.UseEmptySettings();  // the port is the default one: the file cannot be read
  const std::string ini = Ini();
  WriteFileText(ini, text);
  ControllerUnderTest::StartOptions options;
  // Root can read any file, so as root the controller runs as uid and gid 65534 through setpriv,
  // and the file is made readable by root only. Otherwise mode 0 takes away read permission even
  // from its owner.
  if (geteuid() == 0) {
    // Everything belongs to an ordinary user but the settings file, which stays root's alone:
    // the controller runs as that user, who could replace the file but cannot read it.
    const std::string top = std::filesystem::path(c_.Dir("W")).parent_path();
    for (const auto& e : std::filesystem::recursive_directory_iterator(top))
      ASSERT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(top.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(ini.c_str(), 0, 0), 0);
    chmod(ini.c_str(), 0600);
    options.prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  } else {
    chmod(ini.c_str(), 0);
  }
  ASSERT_TRUE(c_.Start(options)) << c_.Output();
  // The sleep gives the SIGHUP re-read time to happen before the stop.
  c_.process().Signal(SIGHUP);  // reads, and would write back, once more
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(c_.Stop(), 0);
  // Read permission is restored so the test can compare the file byte for byte, hand-written
  // comment and CRLF line ends included.
  chmod(ini.c_str(), 0600);
  EXPECT_EQ(ReadFileText(ini), text);
  // A write-back through a temporary dedurevad.ini.* file must leave none behind in the Windows
  // directory.
  for (const auto& e : std::filesystem::directory_iterator(c_.WindowsDir()))
    EXPECT_EQ(e.path().filename().string().rfind("dedurevad.ini.", 0), std::string::npos)
        << "temporary file left: " << e.path();
}

TEST_F(ControllerE2eTest, SigintEndsTheControllerAlsoWhenStartedWithItIgnored) {
  // A background job of a non-interactive shell starts with SIGINT ignored.
  auto previous = signal(SIGINT, SIG_IGN);
  // The child inherits the ignored SIGINT from this process. The previous handler is restored
  // right after the start, so only the controller's start is affected.
  bool started = c_.Start();
  signal(SIGINT, previous);
  ASSERT_TRUE(started) << c_.Output();
  c_.process().Signal(SIGINT);
  EXPECT_EQ(c_.process().WaitForExit(10s), 0);
}

TEST_F(ControllerE2eTest, HelpVersionAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {{{"--help"}, 0}, {{"--version"}, 0}, {{"--nonsense"}, 2}, {{"--windows-dir"}, 2}};
  for (const Case& c : cases) {
    ControllerProcess p;
    ASSERT_TRUE(p.Start(ProgramUnderTest(), c.args, c_.RunDir()));
    EXPECT_EQ(p.WaitForExit(5s), c.exitCode) << c.args[0];
  }
}

}  // namespace
