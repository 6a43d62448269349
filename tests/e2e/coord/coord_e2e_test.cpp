// End-to-end tests of the alarm coordination: the real dedurevad program, run headless with its
// own Windows directory and drive root, a master-alarm file dropped into its watched directory,
// a slave's conversation over loopback TCP, the shipped stand-in of the alarm server's starter,
// and the day's log.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/controller_under_test.h"
#include "tests/support/tcp_client.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// One controller started with the settings given; its conversations are those of the test.
class Controller : public ControllerUnderTest {
 public:
  Controller(int watchTimeout, int extendedLog) : ControllerUnderTest("E2EHOST") {
    Set("Config", "WatchTimeout", std::to_string(watchTimeout));
    Set("Config", "SlaveTimeout", "600");
    Set("Config", "WriteExtendedLog", std::to_string(extendedLog));
    Set("Config", "MaxAlarmDbChecks", "1000");
    Set("zqaredundant", "Mode", "1", "zqalarm.ini");
  }
  std::string watch() const { return WatchDir(); }
  // "number, source, message" of each log line of the alarm coordination: without the start
  // line (which a first request may precede) and the outcome check's result table lines.
  Lines CoordLog() const {
    Lines lines;
    for (const std::string& line : LogWithoutTimes())
      if (line.find("alarmdb") == std::string::npos && line != kStartLine) lines.push_back(line);
    return lines;
  }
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

TEST(CoordEndToEnd, ConversationOfASlaveWithTheMastersController) {
  Controller c(/*watchTimeout=*/60, /*extendedLog=*/0);
  // Start waits for the first log line, written once every worker has been started; then the
  // watcher is given a moment to open its change notification.
  ASSERT_TRUE(c.Start()) << c.Output();
  EXPECT_EQ(Talk(c.port(), WithNul("0\rwatchdog\rE2E")).reply, WithNul("OK\rE2EHOST"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string ref = HexNow();
  std::string file = c.watch() + "/alarm.zqm";
  ASSERT_TRUE(WriteFileText(file, AlarmFile(4711, ref)));
  // Only the change notification can find it this soon: the timed scan comes after 60 s.
  ASSERT_TRUE(WaitUntil([&] { return !FileExists(file); }, std::chrono::seconds(10)));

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
  ASSERT_TRUE(WaitUntil([&] { return !c.StarterCalls().empty(); }, std::chrono::seconds(10)));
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
  ASSERT_TRUE(c.Start()) << c.Output();
  EXPECT_EQ(Talk(c.port(), WithNul("0\rwatchdog\rE2E")).reply, WithNul("OK\rE2EHOST"));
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
  ASSERT_TRUE(WriteFileText(file, AlarmFile(4711, ref)));  // before the start: no change seen
  ASSERT_TRUE(c.Start()) << c.Output();
  auto started = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !FileExists(file); }, std::chrono::seconds(10)));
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
