// A group of three real controllers on loopback that watch each other: after the first sweep
// every host is acknowledged; when one controller stops, the others record the loss.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/free_port.h"
#include "tests/support/controller_process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr int kServers = 3;
const char* const kNames[kServers] = {"WDGA", "WDGB", "WDGC"};

class WatchdogGroupTest : public ::testing::Test {
 protected:
  std::string Dir(int i, const char* what) { return dir_ / (std::string(kNames[i]) + "/" + what); }

  // Server i lists every server of the group as host entry j + 1, its own entry included.
  void Configure(int i) {
    std::filesystem::create_directories(Dir(i, "W"));
    std::filesystem::create_directories(Dir(i, "R/zqt"));
    std::filesystem::create_directories(Dir(i, "run/log"));
    SetWindowsDirectory(Dir(i, "W"));
    const std::string section = std::string("WDog_") + kNames[i];
    WriteProfileInt("Config", "SocketPort", ports_[i], "dedurevad.ini");
    WriteProfileInt("Config", "WDogIntervalMin", 1, "dedurevad.ini");
    for (int j = 0; j < kServers; ++j) {
      const std::string n = std::to_string(j + 1);
      WriteProfileString(section.c_str(), ("HostIp" + n).c_str(), "127.0.0.1", "dedurevad.ini");
      WriteProfileInt(section.c_str(), ("HostPort" + n).c_str(), ports_[j], "dedurevad.ini");
      WriteProfileString(section.c_str(), ("HostName" + n).c_str(), kNames[j], "dedurevad.ini");
      WriteProfileString(section.c_str(), ("HostStatus" + n).c_str(), "7", "dedurevad.ini");
    }
  }
  bool Start(int i) {
    return servers_[i].Start(DEDUREVAD_BINARY,
                             {"--headless", "--windows-dir", Dir(i, "W"), "--drive-root",
                              Dir(i, "R"), "--computer-name", kNames[i]},
                             Dir(i, "run"), {"PATH=/nonexistent"});
  }
  // Host entry key of server i's own table, for host j.
  std::string Read(int i, const char* key, int j) {
    SetWindowsDirectory(Dir(i, "W"));
    char buf[64];
    const std::string section = std::string("WDog_") + kNames[i];
    ReadProfileString(section.c_str(), (key + std::to_string(j + 1)).c_str(), "", buf, sizeof buf,
                      "dedurevad.ini");
    return buf;
  }
  std::string Log(int i) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(Dir(i, "run/log")))
      all += ReadFileText(e.path().string());
    return all;
  }

  // Every server's host statuses and event log, for a failure message.
  std::string State() {
    std::string text;
    for (int i = 0; i < kServers; ++i) {
      text += std::string("--- ") + kNames[i] + " port " + std::to_string(ports_[i]) + " statuses";
      for (int j = 0; j < kServers; ++j) text += " " + Read(i, "HostStatus", j);
      text += "\n" + Log(i);
    }
    return text;
  }

  TempDir dir_;
  int ports_[kServers] = {};
  ControllerProcess servers_[kServers];
};

TEST_F(WatchdogGroupTest, PeersAreAcknowledgedAndAStoppedOneIsRecordedAsLost) {
  for (int i = 0; i < kServers; ++i) ports_[i] = FreePort();
  for (int i = 0; i < kServers; ++i) Configure(i);
  // A controller serves one connection at a time and closes its listening socket while it does:
  // a second poller arriving at the very same moment is reset. The starts are staggered a little
  // so that the first sweeps (2 s after each start) do not reach one controller together, while
  // every controller is up before the first sweep begins.
  for (int i = 0; i < kServers; ++i) {
    if (i > 0) std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(Start(i));
  }

  // Start-up resets every entry to waiting; the first sweep, 2 s later, acknowledges the others.
  auto allAcknowledged = [&] {
    for (int i = 0; i < kServers; ++i)
      for (int j = 0; j < kServers; ++j)
        if (i != j && Read(i, "HostStatus", j) != "1") return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil(allAcknowledged, 30s)) << State();
  for (int i = 0; i < kServers; ++i) {
    EXPECT_EQ(Read(i, "HostStatus", i), "0") << "own entry of " << kNames[i] << " was polled";
    EXPECT_EQ(Read(i, "HostLossCnt", i), "0");
    for (int j = 0; j < kServers; ++j) {
      if (i == j) continue;
      const std::string line =
          std::string("Watchdog acknowledged by host 127.0.0.1 (") + kNames[j] + ") \r\n";
      EXPECT_NE(Log(i).find(line), std::string::npos) << kNames[i] << " about " << kNames[j];
      EXPECT_EQ(Read(i, "HostLossCnt", j), "0");
      EXPECT_EQ(Read(i, "LastLoss", j), "");
    }
  }

  // WDGC stops; the next sweep of the others, a minute after their first, finds it gone.
  const time_t stoppedAt = time(nullptr);
  servers_[2].Signal(SIGTERM);
  ASSERT_EQ(servers_[2].WaitForExit(15s), 0);
  // The loss is complete with the alarm trigger's log line, its last step.
  const std::string levelLine = "Level for alarm loss counter not reached 1 level:[3]";
  auto lossRecorded = [&] {
    for (int i = 0; i < 2; ++i)
      if (Log(i).find(levelLine) == std::string::npos) return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil(lossRecorded, 90s)) << State();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(Read(i, "HostStatus", 2), "2");
    EXPECT_EQ(Read(i, "HostLossCnt", 2), "1");
    EXPECT_EQ(Read(i, "AlarmLossCnt", 2), "1");
    const long lastLoss = strtol(Read(i, "LastLoss", 2).c_str(), nullptr, 16);
    EXPECT_GE(lastLoss, stoppedAt);
    EXPECT_LE(lastLoss, time(nullptr));
    const std::string log = Log(i);
    const std::string head =
        "Failed to connect socket to host 127.0.0.1 on port " + std::to_string(ports_[2]);
    // The four connection lines in their order, then the trigger's line.
    size_t at = 0;
    for (const char* attempt : {" [first]", " [0]", " [1]", " [final]"}) {
      size_t found = log.find(head + attempt, at);
      ASSERT_NE(found, std::string::npos) << attempt;
      at = found;
    }
    EXPECT_NE(log.find(levelLine, at), std::string::npos);
    // The other living peer is still acknowledged.
    EXPECT_EQ(Read(i, "HostStatus", 1 - i), "1");
  }
  for (int i = 0; i < 2; ++i) {
    servers_[i].Signal(SIGTERM);
    EXPECT_EQ(servers_[i].WaitForExit(15s), 0);
  }
}

}  // namespace
