// The real controller, headless: master alarms entered from master-alarm files, result tables
// written by python3-dbf under DbPath, and the slave's question answered from the outcome check.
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

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/controller_process.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t len = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
  close(fd);
  return ntohs(address.sin_port);
}

// Sends one request (text and its NUL) and returns the reply text, "" when none came.
std::string Ask(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  timeval timeout = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.c_str(), request.size() + 1, 0) == ssize_t(request.size() + 1)) {
    char buf[512];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
  }
  close(fd);
  size_t nul = reply.find('\0');
  return nul == std::string::npos ? reply : reply.substr(0, nul);
}

class OutcomeE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
      GTEST_SKIP() << "no python3-dbf";
    for (const char* d : {"W", "R/zqt/dedurevad", "R/zqt/log", "run/log"}) {
      std::filesystem::create_directories(dir_ / d);
    }
    SetWindowsDirectory(dir_ / "W");
    port_ = FreePort();
    WriteProfileInt("Config", "SocketPort", port_, "dedurevad.ini");
    WriteProfileInt("Config", "WDogIntervalMin", 0, "dedurevad.ini");
    WriteProfileInt("Config", "MaxAlarmDbChecks", 2, "dedurevad.ini");
    WriteProfileInt("Config", "SlaveTimeout", 3600, "dedurevad.ini");
    ASSERT_TRUE(controller_.Start(DEDUREVAD_BINARY,
                                  {"--headless", "--windows-dir", dir_ / "W", "--drive-root",
                                   dir_ / "R", "--computer-name", "OUTCOME"},
                                  dir_ / "run", {"PATH=/nonexistent"}));
    ASSERT_TRUE(WaitUntil([&] { return Log().find("Start of Master") != std::string::npos; }, 10s));
  }
  void TearDown() override {
    if (!controller_.Running()) return;
    controller_.Signal(SIGTERM);
    EXPECT_EQ(controller_.WaitForExit(15s), 0);
  }
  std::string Log() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char name[40];
    snprintf(name, sizeof name, "run/log/dedurevad_%02d%02d.log", t.tm_mday, t.tm_mon + 1);
    return ReadFileText(dir_ / name);
  }
  // A result table under DbPath ("\zqt\log") written by python3-dbf; rows are "TY1:STATUS".
  void WriteResultTable(const std::string& ref, const std::string& rows) {
    std::string command = "/usr/bin/python3 " DBF_ORACLE_SCRIPT " result '" +
                          dir_ / ("R/zqt/log/" + ref + ".dbf") + "' " + rows;
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void DropMasterFile(int key, const std::string& ref) {
    std::string text = "[Alarm]\r\nAlarmKey=" + std::to_string(key) +
                       "\r\nAlarmName=Fire\r\nAlarmDate=12.12 10:00:00\r\nAlarmRef=" + ref +
                       "\r\nType=0\r\nStatus=0\r\n";
    std::string tmp = dir_ / ("R/zqt/" + ref + ".tmp");
    WriteFileText(tmp, text);
    std::filesystem::rename(tmp, dir_ / ("R/zqt/dedurevad/" + ref + ".zqm"));
  }
  // Asks with the reference until the reply is neither "WAIT" nor missing (the server does not
  // listen while it closes the previous connection); the last reply.
  std::string AskUntilSettled(int key, const std::string& ref, std::chrono::seconds limit) {
    std::string reply;
    WaitUntil(
        [&] {
          reply = Ask(port_, std::to_string(key) + "\r" + ref + "\rQUERY");
          return !reply.empty() && reply != "WAIT\r" + ref;
        },
        limit);
    return reply;
  }

  TempDir dir_;
  int port_ = 0;
  ControllerProcess controller_;
};

TEST_F(OutcomeE2eTest, SlaveIsAnsweredFromTheResultTables) {
  WriteResultTable("5f3a9c01", "INT:0");
  WriteResultTable("5f3a9c02", "EXT:3 GSM:3");
  DropMasterFile(4711, "5f3a9c01");
  DropMasterFile(4712, "5f3a9c02");
  DropMasterFile(4713, "5f3a9c03");  // no table at all
  ASSERT_TRUE(WaitUntil(
      [&] { return Log().find("4713, 5f3a9c03, New master alarm found") != std::string::npos; },
      20s));
  // The first question without a reference gives the master alarm's reference.
  std::string first;
  WaitUntil([&] { return !(first = Ask(port_, "4711\rX\rQUERY")).empty(); }, 5s);
  EXPECT_TRUE(first == "WAIT\r5f3a9c01") << first;

  // Within one pass of 10 s after the alarms were entered.
  EXPECT_EQ(AskUntilSettled(4711, "5f3a9c01", 15s), "OK\r5f3a9c01");
  EXPECT_EQ(AskUntilSettled(4712, "5f3a9c02", 15s), "KO\r5f3a9c02");
  // No table: open checks until MaxAlarmDbChecks (2) passes, then failed.
  EXPECT_EQ(AskUntilSettled(4713, "5f3a9c03", 35s), "KO\r5f3a9c03");
  std::string log = Log();
  EXPECT_NE(
      log.find("4711, 5f3a9c01, Master alarm was successfull (phonetype with valid status found)"),
      std::string::npos);
  EXPECT_NE(
      log.find("4712, 5f3a9c02, ERROR: Master alarm has failed (All phonetypes have status error)"),
      std::string::npos);
  EXPECT_NE(log.find("4713, 5f3a9c03, ERROR opening alarmdb: " + dir_ / "R/zqt/log/5f3a9c03.dbf"),
            std::string::npos);
  EXPECT_NE(log.find("4713, 5f3a9c03, ERROR: Master alarm has failed (No database)"),
            std::string::npos);
  EXPECT_NE(log.find("4711, 5f3a9c01, Master alarm was successfull -> send OK to slave"),
            std::string::npos);
}

}  // namespace
