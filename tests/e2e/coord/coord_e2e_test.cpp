// End-to-end tests of the alarm coordination: the real dedurevad program, run headless with its
// own Windows directory and drive root, a master-alarm file dropped into its watched directory,
// a slave's conversation over loopback TCP, a fake alarm server starter, and the day's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coord_test_support.h"
#include "tests/support/controller_process.h"

extern char** environ;

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
const std::string kStartLine = "0, , Start of Master / Slave Controller";

// One controller with its directories, started with the settings given.
class Controller {
 public:
  Controller(int watchTimeout, int extendedLog) {
    port_ = FreePort();
    mkdir(Dir("windows").c_str(), 0755);
    mkdir(Dir("root").c_str(), 0755);
    mkdir(Dir("root/zqt").c_str(), 0755);
    mkdir(watch().c_str(), 0755);
    mkdir(Dir("run").c_str(), 0755);
    mkdir(Dir("run/log").c_str(), 0755);
    mkdir(Dir("bin").c_str(), 0755);
    WriteTextFile(Dir("windows/dedurevad.ini"),
                  "[Config]\r\nSocketPort=" + std::to_string(port_) +
                      "\r\nWatchTimeout=" + std::to_string(watchTimeout) +
                      "\r\nSlaveTimeout=600\r\nWDogIntervalMin=0\r\nWriteExtendedLog=" +
                      std::to_string(extendedLog) + "\r\nMaxAlarmDbChecks=1000\r\n");
    WriteTextFile(Dir("windows/zqalarm.ini"), "[zqaredundant]\r\nMode=1\r\n");
    WriteTextFile(Dir("bin/zqe"), "#!/bin/sh\necho \"$@\" >> '" + Dir("zqe.args") + "'\n");
    chmod(Dir("bin/zqe").c_str(), 0755);
  }
  ~Controller() { Stop(); }

  std::string Dir(const std::string& name) const { return dir_.File(name); }
  std::string watch() const { return Dir("root/zqt/dedurevad"); }
  int port() const { return port_; }

  // Starts the program in run/ with the fake starter first on PATH; true once it answers.
  bool Start() {
    std::vector<std::string> args = {"--headless", "--windows-dir",   Dir("windows"), "--drive-root",
                                     Dir("root"),  "--computer-name", "E2EHOST"};
    std::vector<std::string> env = {"PATH=" + Dir("bin") + ":" + getenv("PATH"), "TZ=UTC",
                                    "HOME=" + Dir("run")};
    if (!process_.Start(DEDUREVAD_BINARY, args, Dir("run"), env)) return false;
    return Talk(port_, WithNul("0\rwatchdog\rE2E")).reply == WithNul("OK\rE2EHOST");
  }
  // Ends the program with SIGTERM; returns its exit status.
  int Stop() {
    if (!process_.Running()) return -1;
    process_.Signal(SIGTERM);
    return process_.WaitForExit(std::chrono::seconds(30));
  }
  // The raw content of today's log file (the program runs in UTC).
  std::string LogText() const {
    time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char name[64];
    snprintf(name, sizeof name, "run/log/dedurevad_%02d%02d.log", t.tm_mday, t.tm_mon + 1);
    std::ifstream in(Dir(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // "number, source, message" of each log line of the alarm coordination: without the start
  // line (which a first request may precede) and the outcome check's result table lines.
  Lines CoordLog() const {
    Lines lines;
    std::string text = LogText();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = text.substr(start, end - start);
      if (line.find("alarmdb") == std::string::npos && line.substr(22) != kStartLine)
        lines.push_back(line.substr(22));
    }
    return lines;
  }
  bool Started() const { return LogText().find(", " + kStartLine + "\r\n") != std::string::npos; }
  Lines StarterCalls() const {
    Lines lines;
    std::ifstream in(Dir("zqe.args"));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

 private:
  TempDir dir_;
  int port_ = 0;
  ControllerProcess process_;
};

std::string AlarmFile(int key, const std::string& ref) {
  return "[Alarm]\r\nAlarmKey=" + std::to_string(key) +
         "\r\nAlarmName=Fire hall\r\nAlarmDate=12.12.2026 10:00:00\r\nAlarmRef=" + ref +
         "\r\nType=0\r\nStatus=0\r\n";
}

std::string HexNow() {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(time(nullptr)));
  return buf;
}

// Waits until done() holds, at most limit.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(CoordEndToEnd, ConversationOfASlaveWithTheMastersController) {
  Controller c(/*watchTimeout=*/60, /*extendedLog=*/0);
  ASSERT_TRUE(c.Start());
  // The first log line is written once every worker has been started; then the watcher is
  // given a moment to open its change notification.
  ASSERT_TRUE(WaitFor([&] { return c.Started(); }, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string ref = HexNow();
  std::string file = c.watch() + "/alarm.zqm";
  ASSERT_TRUE(WriteTextFile(file, AlarmFile(4711, ref)));
  // Only the change notification can find it this soon: the timed scan comes after 60 s.
  ASSERT_TRUE(WaitFor([&] { return !FileExists(file); }, std::chrono::seconds(10)));

  struct Step {
    std::string request, reply;
  } steps[] = {
      {"4711\r1\rQUESTION", "WAIT\r" + ref},
      {"4711\r" + ref + "\rQUESTION", "WAIT\r" + ref},
      {"4711\r" + ref + "\rSTARTED", ""},
      {"4711\r" + ref + "\rCANCELED", ""},
      {"4712\r1\rQUESTION", "NR\r"},
      {"4713\r6a000000\rSTARTED", "KO\r0"},
      {"0\rwatchdog\rX", "OK\rE2EHOST"},
      {"11\rstartalarm\rx", ""},
      {"10\rstartalarm\rx", ""},
  };
  for (const Step& s : steps) {
    Exchange ex = Talk(c.port(), WithNul(s.request));
    EXPECT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, s.reply.empty() ? "" : WithNul(s.reply)) << s.request;
  }
  ASSERT_TRUE(WaitFor([&] { return !c.StarterCalls().empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(c.StarterCalls(), Lines{"zqarun 1 -i411 -s8Master"});
  EXPECT_EQ(c.Stop(), 0);

  EXPECT_EQ(c.CoordLog(), (Lines{
                              "4711, " + ref + ", New master alarm found",
                              "4711, " + ref + ", Slave answered and is standing by",
                              "4711, " + ref + ", Confirmation from Slave that alarm was started",
                              "4711, " + ref + ", Confirmation from Slave that alarm was canceled",
                              "4712, , ERROR: Slave alarm started, but no Master alarm received",
                              "11, , Remote alarmstart on slave for alarm 11",
                          }));
  // Every line in the exact format, ending in CR LF.
  std::string text = c.LogText();
  std::regex format(R"(\d{2}\.\d{2}\.\d{4}, \d{2}:\d{2}:\d{2}, -?\d+, [^,\r\n]*, [^\r\n]*)");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    ASSERT_GT(end, start);
    EXPECT_EQ(text[end - 1], '\r');
    EXPECT_TRUE(std::regex_match(text.substr(start, end - 1 - start), format))
        << text.substr(start, end - start);
  }
  EXPECT_EQ(start, text.size());
}

TEST(CoordEndToEnd, ExtendedLogLinesOfAnExchange) {
  Controller c(/*watchTimeout=*/60, /*extendedLog=*/1);
  ASSERT_TRUE(c.Start());
  EXPECT_EQ(Talk(c.port(), WithNul("4712\r1\rQ")).reply, WithNul("NR\r"));
  EXPECT_EQ(c.Stop(), 0);
  EXPECT_TRUE(c.Started());
  EXPECT_EQ(c.CoordLog(), (Lines{
                              "0, , Received from 0\rwatchdog\rE2E",
                              "0, , Received from 4712\r1\rQ",
                              "4712, , ERROR: Slave alarm started, but no Master alarm received",
                              "0, , Reply to slave: NR\r",
                          }));
}

TEST(CoordEndToEnd, FileThatArrivedUnnoticedIsFoundByTheTimedScan) {
  Controller c(/*watchTimeout=*/2, /*extendedLog=*/0);
  std::string file = c.watch() + "/early.zqm";
  const std::string ref = HexNow();
  ASSERT_TRUE(WriteTextFile(file, AlarmFile(4711, ref)));  // before the start: no change seen
  ASSERT_TRUE(c.Start());
  auto started = Clock::now();
  ASSERT_TRUE(WaitFor([&] { return !FileExists(file); }, std::chrono::seconds(10)));
  // WatchTimeout plus the 100 ms pause before reading, with room for a loaded machine.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000 + 100 + 2000));
  EXPECT_EQ(Talk(c.port(), WithNul("4711\rx\rQ")).reply, WithNul("WAIT\r" + ref));
  EXPECT_EQ(c.Stop(), 0);
  Lines log = c.CoordLog();
  ASSERT_GE(log.size(), 1u);
  EXPECT_TRUE(c.Started());
  EXPECT_EQ(log[0], "4711, " + ref + ", New master alarm found");
}

}  // namespace
