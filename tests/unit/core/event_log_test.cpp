// The event log: file per day and month, exact line format with CR LF, the bounded retry when the
// directory is missing, whole lines under concurrent writers, the journal stream's lines.
#include "core/event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/sys/service_manager.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace {

// tm_isdst -1 lets mktime work out for itself whether summer time holds on that date in TZ.
time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zone with summer time makes the local-time conversion matter.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::filesystem::create_directories(dir_ / "log");
    SetLogDirectory((dir_.path() + "/log/").c_str());
  }
  // The directory is moved away from dir_ so later tests don't log into this test's temporary
  // directory.
  void TearDown() override { SetLogDirectory("log\\"); }
  std::string LogFile(const char* name) {
    return ReadFileText(dir_ / ("log/" + std::string(name)));
  }
  TempDir dir_;
  // scoped_ is declared before env_, so it is constructed first and env_ can bind to its env.
  ScopedFakeEnv scoped_;
  FakeEnv& env_ = scoped_.env;
};

TEST_F(EventLogTest, LineFormatAndFileName) {
  // Only the day and month name the file, here 0703. An empty source still leaves its ", " field,
  // and each line ends in CR LF.
  env_.SetNow(LocalTimeOf(2026, 3, 7, 9, 5, 7));
  WriteLog("Start of Master / Slave Controller", 0, "");
  env_.SetNow(LocalTimeOf(2026, 3, 7, 21, 59, 0));
  WriteLog("New master alarm found", 4711, "6a1b2c3d");
  EXPECT_EQ(LogFile("dedurevad_0703.log"),
            "07.03.2026, 09:05:07, 0, , Start of Master / Slave Controller\r\n"
            "07.03.2026, 21:59:00, 4711, 6a1b2c3d, New master alarm found\r\n");
}

TEST_F(EventLogTest, OneFilePerDayAndMonthAcrossYears) {
  // The same day and month in different years share one file, and later lines are appended to it.
  env_.SetNow(LocalTimeOf(2026, 12, 31, 23, 59, 59));
  WriteLog("a", 1, "");
  env_.SetNow(LocalTimeOf(2027, 1, 1, 0, 0, 1));
  WriteLog("b", 2, "");
  env_.SetNow(LocalTimeOf(2027, 12, 31, 12, 0, 0));
  WriteLog("c", 3, "");
  EXPECT_EQ(LogFile("dedurevad_3112.log"),
            "31.12.2026, 23:59:59, 1, , a\r\n31.12.2027, 12:00:00, 3, , c\r\n");
  EXPECT_EQ(LogFile("dedurevad_0101.log"), "01.01.2027, 00:00:01, 2, , b\r\n");
}

TEST_F(EventLogTest, MissingDirectoryDropsTheLineAfterTheBoundedRetry) {
  SetLogDirectory((dir_.path() + "/nolog/").c_str());
  auto start = std::chrono::steady_clock::now();
  WriteLog("dropped", 0, "");
  auto elapsed = std::chrono::steady_clock::now() - start;
  // 100 retries 10 ms apart take about 1 s, and the 900 ms bound leaves margin below that.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900)) << "100 retries 10 ms apart";
  EXPECT_LT(elapsed, std::chrono::seconds(10)) << "the retry is bounded";
  // The retry does not create the missing directory, so the line is lost.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nolog"));
}

TEST_F(EventLogTest, ConcurrentWritersWriteWholeLines) {
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each thread's payload has its own letter and length (100 + 13·t), so a line mixing two
      // writers fails the tail check.
      std::string payload(100 + t * 13, static_cast<char>('A' + t));
      for (int i = 0; i < kLines; ++i) WriteLog(payload.c_str(), t, "src");
    });
  for (auto& th : threads) th.join();
  struct tm t;
  // The writers used the same fake time, so all their lines share one file, named from that time.
  env_.LocalTime(env_.Now(), &t);
  char name[32];
  snprintf(name, sizeof name, "dedurevad_%02d%02d.log", t.tm_mday, t.tm_mon + 1);
  std::istringstream in(LogFile(name));
  int lines = 0;
  // getline splits at LF and leaves the CR at the end of each line.
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    // The character before the CR is the payload's last letter, which names the writing thread.
    int thread = line[line.size() - 2] - 'A';
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, kThreads);
    std::string expectedTail = ", " + std::to_string(thread) + ", src, " +
                               std::string(100 + thread * 13, static_cast<char>('A' + thread)) +
                               "\r";
    ASSERT_EQ(line.substr(line.size() - expectedTail.size()), expectedTail);
  }
  // 8 × 300 = 2400 lines, so none is lost or merged.
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace

TEST(CopyForLogTest, PeerTextCannotBreakOrForgeLogLines) {
  struct Case {
    const char* text;
    size_t size;
    const char* logged;
  } cases[] = {
      {"0\rwatchdog\rPC1", 64, "0\rwatchdog\rPC1"},
      {"x\nforged line", 64, "x?forged line"},
      {"a\tb\x01\x7f"
       "c",
       64, "a?b??c"},
      {"abcdef", 4, "abc"},
      {nullptr, 8, ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    CopyForLog(c.text, buf, c.size);
    EXPECT_STREQ(buf, c.logged);
  }
}

// Every line written while stderr (here: a file) is the journal stream named by JOURNAL_STREAM.
std::string JournalOf(const std::string& file, const std::string& journalStream,
                      const std::function<void()>& write) {
  // stderr is flushed before the swap so that earlier buffered text does not land in the file.
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  FILE* out = fopen(file.c_str(), "w");
  dup2(fileno(out), STDERR_FILENO);
  struct stat st;
  fstat(STDERR_FILENO, &st);
  // With no name given, JOURNAL_STREAM gets the device:inode of the file now behind stderr, so the
  // log sees stderr as the journal stream.
  std::string named = journalStream.empty()
                          ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                          : journalStream;
  setenv("JOURNAL_STREAM", named.c_str(), 1);
  // The variable is taken only through this call, so it is called after setting and again after
  // unsetting, and later tests see no stream.
  TakeServiceManagerEnvironment();
  write();
  unsetenv("JOURNAL_STREAM");
  TakeServiceManagerEnvironment();
  // A second flush makes the lines reach the file before stderr is restored.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  fclose(out);
  return ReadFileText(file);
}

TEST_F(EventLogTest, JournalStreamGetsEachLineWithThePriorityOfItsMessage) {
  struct Case {
    const char* message;
    int priority;
  } cases[] = {
      {"Start of Master / Slave Controller", 6},
      {"New master alarm found", 6},
      {"Slave answered and is standing by", 6},
      {"Watchdog acknowledged by host 10.0.0.2 (ALARM2) ", 6},
      {"ERROR: Slave did not confirm alarm (Timeout while waiting for slave)", 3},
      {"ERROR opening alarmdb: \\zqt\\log\\.\\6a1b2c3d.dbf", 3},
      {"Failed to connect socket to host 10.0.0.2 on port 4010 [final]", 3},
      {"Failed to start zqe zqarun 1 -i44711 -s8Master", 3},
      {"Can't listen to port 4010", 3},
      {"Wait for connection failed (-2) [00000000]", 3},
      {"No progress from WatchdogThread: keep-alive to the service manager withheld", 3},
      {"Read failed [00000068]", 4},
      {"Watchdog not acknowledged by host 10.0.0.2  reply: KO", 4},
      {"Level for alarm loss counter not reached 1 level:[3]", 4},
      {"WatchDog Alarm started: zqe zqarun 1 -i47099 -s8MS_WatchDogAlarm", 4},
      {"Connection from 10.9.9.9 refused (not in AllowedClients)", 4},
      {"Last message repeated 12 times", 4},
      {"error in lower case is no failure line", 6},
      {"", 6},
  };
  env_.SetNow(LocalTimeOf(2026, 6, 12, 12, 0, 0));
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_EQ(JournalPriority(c.message), c.priority) << c.message;
    // Journal lines carry no date and end in LF only, with the priority in angle brackets.
    expected += "<" + std::to_string(c.priority) + ">4711, 6a1b2c3d, " + c.message + "\n";
  }
  std::string journal = JournalOf(dir_ / "stderr", "", [&] {
    for (const Case& c : cases) WriteLog(c.message, 4711, "6a1b2c3d");
  });
  EXPECT_EQ(journal, expected);
  // The file gets its lines as always.
  std::string file = LogFile("dedurevad_1206.log");
  // Writing to the journal does not replace the file: each message still gives one line there.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(std::size(cases)));
}

TEST_F(EventLogTest, JournalLineIsOneLineAndComesAlsoWhenTheFileCannotBeWritten) {
  SetLogDirectory((dir_.path() + "/nolog/").c_str());
  std::string journal = JournalOf(dir_ / "stderr", "", [] {
    WriteLog("Watchdog not acknowledged by host x  reply: two\nlines", 0, "Watch-Dog");
  });
  // In the journal copy, the message's LF becomes a space, so the line stays one line, and it is
  // written although the file write failed.
  EXPECT_EQ(journal, "<4>0, Watch-Dog, Watchdog not acknowledged by host x  reply: two lines\n");
}

TEST_F(EventLogTest, StderrThatIsNotTheNamedJournalStreamGetsNoLines) {
  // A JOURNAL_STREAM naming anything but stderr's own device and inode, or unreadable text, gives
  // no journal lines.
  for (const char* other : {"1:1", "garbage", "0:0"}) {
    std::string journal = JournalOf(dir_ / "stderr", other, [] { WriteLog("a line", 0, ""); });
    EXPECT_EQ(journal, "") << other;
  }
}
