// A group member under load, end to end: one client connected and silent all along, a slave
// asking its questions in a loop, and a peer controller polling every sweep. Every poll and
// every question is answered at once and by the rules, and the log keeps each conversation
// whole and in order.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/event_log_reader.h"
#include "tests/support/group_member.h"
#include "tests/support/process_table.h"
#include "tests/support/tcp_client.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string Hex(unsigned value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08x", value);
  return buf;
}

// One exchange with a single connection attempt; "<refused>" when the connection was refused.
// latency gets the time from the connect to the end of the reply.
std::string Ask(int port, const std::string& request, Clock::duration* latency) {
  auto start = Clock::now();
  int fd = ConnectOnce(port);
  if (fd < 0) return "<refused>";
  std::string reply = SendAndRead(fd, WithNul(request));
  close(fd);
  *latency = Clock::now() - start;
  return reply;
}

TEST(BusyMemberE2eTest, SilentClientAndBusySlaveNeverKeepAPeerOrAQuestionWaiting) {
  GroupMember master("BUSYM");
  GroupMember peer("BUSYP");
  master.Set("Config", "WDogIntervalMin", "0");  // the master itself watches nobody
  master.Set("Config", "WatchTimeout", "60");    // files are found by the change notification
  peer.Set("Config", "WriteExtendedLog", "1");
  peer.Watch(1, "127.0.0.1", master);
  ASSERT_TRUE(master.Start());
  ASSERT_TRUE(peer.Start());
  peer.SweepWithoutPause();

  // The silent client: connected before the load and for all of it.
  int silent = ConnectOnce(master.port());
  ASSERT_GE(silent, 0);

  struct Failure {
    std::string request, reply;
  };
  std::vector<Failure> failures;
  Clock::duration slowest{};
  std::vector<std::string> refs;
  const unsigned base = static_cast<unsigned>(time(nullptr)) - 100000;
  const auto until = Clock::now() + 12s;
  for (int i = 0; Clock::now() < until; ++i) {
    const int key = 5000 + i;
    const std::string ref = Hex(base + static_cast<unsigned>(i));
    const std::string file = master.Dir("R/zqt/dedurevad/a" + std::to_string(i) + ".zqm");
    WriteFileText(file + ".tmp", "[Alarm]\r\nAlarmKey=" + std::to_string(key) +
                                     "\r\nAlarmName=Load\r\nAlarmRef=" + ref + "\r\nType=0\r\n");
    rename((file + ".tmp").c_str(), file.c_str());
    ASSERT_TRUE(WaitUntil([&] { return !FileExists(file); }, 10s)) << file;
    refs.push_back(ref);
    const struct {
      std::string request;
      std::regex reply;
    } steps[] = {
        {std::to_string(key) + "\rX\rQUERY", std::regex("WAIT\r" + ref + std::string(1, '\0'))},
        {std::to_string(key) + "\r" + ref + "\rQUERY",
         std::regex("WAIT\r" + ref + std::string(1, '\0'))},
        {std::to_string(key) + "\r" + ref + "\rSTARTED", std::regex("")},
        {std::to_string(9000 + i) + "\rX\rQUERY",
         std::regex("NR\r[0-9a-f]*" + std::string(1, '\0'))},
        {"77\rzz" + Hex(static_cast<unsigned>(i)) + "\rSTARTED",
         std::regex(std::string("KO\r0\0", 5))},
        {"0\rwatchdog\rSLAVE", std::regex(std::string("OK\rBUSYM\0", 9))},
    };
    for (const auto& step : steps) {
      Clock::duration latency{};
      std::string reply = Ask(master.port(), step.request, &latency);
      if (!std::regex_match(reply, step.reply)) failures.push_back({step.request, reply});
      if (latency > slowest) slowest = latency;
    }
  }
  // Still waited for: its read limit binds its own connection only.
  char c;
  EXPECT_EQ(recv(silent, &c, 1, MSG_DONTWAIT), -1);
  close(silent);
  ASSERT_TRUE(WaitUntil([&] { return master.Count("Read failed [00000000]") == 1; }, 5s));
  EXPECT_EQ(peer.Stop(), 0);
  EXPECT_EQ(master.Stop(), 0);

  for (const Failure& f : failures) ADD_FAILURE() << f.request << " answered " << f.reply;
  EXPECT_LT(slowest, 1s) << "slowest question";
  ASSERT_GE(refs.size(), 10u) << "too few conversations to show anything";

  // The peer: every poll connected, was answered within the second and acknowledged.
  const std::vector<std::string> peerLog = peer.LogLines();
  int polls = 0;
  for (size_t i = 0; i < peerLog.size(); ++i) {
    const std::string& line = peerLog[i];
    EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
    EXPECT_EQ(line.find("not acknowledged"), std::string::npos) << line;
    EXPECT_EQ(line.find("Read failed"), std::string::npos) << line;
    if (line.find("Write watchdog socket string") == std::string::npos) continue;
    if (i + 2 >= peerLog.size()) continue;  // the poll that the stop cut short
    ++polls;
    EXPECT_NE(peerLog[i + 1].find("Read watchdog socket string OK\rBUSYM"), std::string::npos)
        << peerLog[i + 1];
    EXPECT_LE(LogLineTime(peerLog[i + 1]) - LogLineTime(line), 1) << line;
    EXPECT_NE(peerLog[i + 2].find("Watchdog acknowledged by host 127.0.0.1 (BUSYM) "),
              std::string::npos);
  }
  EXPECT_GE(polls, 10) << "the peer's sweeps did not follow each other";
  EXPECT_EQ(peer.Host("HostStatus", 1), "1");

  // The master: whole lines; each alarm's conversation in its order; no refused connection.
  const std::regex whole(R"(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d, -?\d+, [^,\r\n]*, [^\r\n]*)");
  const std::vector<std::string> log = master.LogLines();
  for (const std::string& line : log) EXPECT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_EQ(master.Count("Wait for connection failed"), 0);
  for (const std::string& ref : refs) {
    std::vector<std::string> steps;
    // The outcome check's lines about the missing result table may come in between.
    for (const std::string& line : log)
      if (line.find(", " + ref + ", ") != std::string::npos &&
          line.find("alarmdb") == std::string::npos)
        steps.push_back(line.substr(22));
    ASSERT_EQ(steps.size(), 3u) << ref;
    EXPECT_NE(steps[0].find("New master alarm found"), std::string::npos) << steps[0];
    EXPECT_NE(steps[1].find("Slave answered and is standing by"), std::string::npos) << steps[1];
    EXPECT_NE(steps[2].find("Confirmation from Slave that alarm was started"), std::string::npos)
        << steps[2];
  }
}

TEST(BusyMemberE2eTest, HundredRemoteAlarmStartsLeaveNoZombieAndNoBlockedSignal) {
  GroupMember member("STARTS");
  member.Set("Config", "WDogIntervalMin", "0");
  // The starter records its arguments and the signal state it was started with.
  WriteFileText(member.Dir("bin/zqe"),
                "#!/bin/sh\necho \"$*\" >> \"$ZQE_LOG\"\n"
                "exec grep -E '^Sig(Blk|Ign):' /proc/self/status >> \"$ZQE_LOG.signals\"\n");
  ASSERT_TRUE(member.Start());
  for (int i = 0; i < 100; ++i) {
    Clock::duration latency{};
    EXPECT_EQ(Ask(member.port(), std::to_string(100 + i) + "\rstartalarm\rx", &latency), "");
  }
  auto calls = [&] {
    std::string text = ReadFileText(member.Dir("zqe.log"));
    return std::count(text.begin(), text.end(), '\n');
  };
  ASSERT_TRUE(WaitUntil([&] { return calls() == 100; }, 20s)) << calls();
  const pid_t pid = member.process().pid();
  EXPECT_TRUE(WaitUntil([&] { return ChildrenOf(pid).empty(); }, 5s))
      << ZombieChildrenOf(pid).size() << " zombies of " << ChildrenOf(pid).size() << " children";
  EXPECT_EQ(member.Count("Remote alarmstart on slave for alarm "), 100);
  EXPECT_EQ(member.Count("Failed to start"), 0);
  EXPECT_EQ(member.Stop(), 0);

  const std::string signals = ReadFileText(member.Dir("zqe.log.signals"));
  size_t lines = 0;
  for (size_t at = 0; (at = signals.find("Sig", at)) != std::string::npos; ++lines) {
    unsigned long long mask = 0;
    char kind[4] = "";
    ASSERT_EQ(sscanf(signals.c_str() + at, "Sig%3[^:]: %llx", kind, &mask), 2);
    // The C library's spawn keeps its two internal signals (32 and 33) ignored.
    if (std::string(kind) == "Ign") mask &= ~(3ULL << 31);
    EXPECT_EQ(mask, 0u) << kind;
    at = signals.find('\n', at);
  }
  EXPECT_EQ(lines, 200u);
}

}  // namespace
