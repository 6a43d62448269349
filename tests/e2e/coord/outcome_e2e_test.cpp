// The real controller, headless: master alarms entered from master-alarm files, result tables
// written by python3-dbf under DbPath, and the slave's question answered from the outcome check.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/controller_under_test.h"
#include "tests/support/tcp_client.h"

using namespace std::chrono_literals;

namespace {

class OutcomeE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
      GTEST_SKIP() << "no python3-dbf";
    controller_.Set("Config", "MaxAlarmDbChecks", "2");
    controller_.Set("Config", "SlaveTimeout", "3600");
    ASSERT_TRUE(controller_.Start()) << controller_.Output();
  }
  void TearDown() override {
    if (controller_.Running()) {
      EXPECT_EQ(controller_.Stop(), 0);
    }
  }
  // Whether the event log holds line ("number, source, message").
  bool Logged(const std::string& line) {
    std::vector<std::string> lines = controller_.LogWithoutTimes();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // A result table under DbPath ("\zqt\log") written by python3-dbf; rows are "TY1:STATUS".
  void WriteResultTable(const std::string& ref, const std::string& rows) {
    std::string command = "/usr/bin/python3 " DBF_ORACLE_SCRIPT " result '" +
                          controller_.Dir("R/zqt/log/" + ref + ".dbf") + "' " + rows;
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void DropMasterFile(int key, const std::string& ref) {
    std::string text = "[Alarm]\r\nAlarmKey=" + std::to_string(key) +
                       "\r\nAlarmName=Fire\r\nAlarmDate=12.12 10:00:00\r\nAlarmRef=" + ref +
                       "\r\nType=0\r\nStatus=0\r\n";
    std::string tmp = controller_.Dir("R/zqt/" + ref + ".tmp");
    ASSERT_TRUE(WriteFileText(tmp, text));
    std::filesystem::rename(tmp, controller_.WatchDir() + "/" + ref + ".zqm");
  }
  // The reply to one question (text up to its NUL).
  std::string Ask(const std::string& request) {
    std::string reply = Talk(controller_.port(), WithNul(request)).reply;
    return reply.substr(0, reply.find('\0'));
  }
  // Asks with the reference until the reply is no longer "WAIT"; the last reply.
  std::string AskUntilSettled(int key, const std::string& ref, std::chrono::seconds limit) {
    std::string reply;
    WaitUntil(
        [&] {
          reply = Ask(std::to_string(key) + "\r" + ref + "\rQUERY");
          return reply != "WAIT\r" + ref;
        },
        limit);
    return reply;
  }

  ControllerUnderTest controller_{"OUTCOME"};
};

TEST_F(OutcomeE2eTest, SlaveIsAnsweredFromTheResultTables) {
  WriteResultTable("5f3a9c01", "INT:0");
  WriteResultTable("5f3a9c02", "EXT:3 GSM:3");
  DropMasterFile(4711, "5f3a9c01");
  DropMasterFile(4712, "5f3a9c02");
  DropMasterFile(4713, "5f3a9c03");  // no table at all
  ASSERT_TRUE(WaitUntil([&] { return Logged("4713, 5f3a9c03, New master alarm found"); }, 20s));
  // The first question without a reference gives the master alarm's reference.
  EXPECT_EQ(Ask("4711\rX\rQUERY"), "WAIT\r5f3a9c01");

  // Within one pass of 10 s after the alarms were entered.
  EXPECT_EQ(AskUntilSettled(4711, "5f3a9c01", 15s), "OK\r5f3a9c01");
  EXPECT_EQ(AskUntilSettled(4712, "5f3a9c02", 15s), "KO\r5f3a9c02");
  // No table: open checks until MaxAlarmDbChecks (2) passes, then failed.
  EXPECT_EQ(AskUntilSettled(4713, "5f3a9c03", 35s), "KO\r5f3a9c03");
  EXPECT_TRUE(
      Logged("4711, 5f3a9c01, Master alarm was successfull (phonetype with valid status found)"));
  EXPECT_TRUE(
      Logged("4712, 5f3a9c02, ERROR: Master alarm has failed (All phonetypes have status error)"));
  EXPECT_TRUE(Logged("4713, 5f3a9c03, ERROR opening alarmdb: " +
                     controller_.Dir("R/zqt/log/5f3a9c03.dbf")));
  EXPECT_TRUE(Logged("4713, 5f3a9c03, ERROR: Master alarm has failed (No database)"));
  EXPECT_TRUE(Logged("4711, 5f3a9c01, Master alarm was successfull -> send OK to slave"));
  EXPECT_TRUE(Logged("4712, 5f3a9c02, ERROR: Master alarm failed -> send KO to slave"));
}

}  // namespace
