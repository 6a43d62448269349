// `dedurevad status` end to end: the real program answers after a scripted conversation (a
// master-alarm file, a slave's questions and report, a peer watched and one lost) with exactly
// the alarm table, host table, counters and log lines that its INI file, its log and the
// conversation say; the exit codes without a controller, for another user, and of --check.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/unique_fd.h"
#include "tests/support/controller_under_test.h"
#include "tests/support/free_port.h"
#include "tests/support/group_member.h"
#include "tests/support/outside_programs.h"
#include "tests/support/tcp_client.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// Result of one status run. code stays -1 unless RunCommand sets it; out is the program's stdout
// and err is whatever it wrote to stderr.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Wraps word in single quotes for the shell. Each embedded quote closes the quoted span, adds an
// escaped quote and reopens it, so it's becomes 'it'\''s' and reaches the program as one unchanged
// argument.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `dedurevad status <args> --windows-dir dir` behind prefix (such as a setpriv call).
Outcome Status(const std::string& dir, const std::string& args, const std::string& prefix = "") {
  // stderr goes to a file in a temporary directory while RunCommand fills run.out. That keeps the
  // two streams apart, so tests can compare each one exactly. The file is read before tmp goes out
  // of scope.
  TempDir tmp;
  const std::string errFile = tmp.path() + "/err";
  Outcome run;
  run.code = RunCommand(prefix + " " + Quoted(ProgramUnderTest()) + " status " + args +
                            " --windows-dir " + Quoted(dir) + " 2>" + Quoted(errFile),
                        &run.out);
  run.err = ReadFileText(errFile);
  return run;
}

// The JSON document as "path=value" lines (python3's json module as the reader): objects by
// key, arrays by index, strings as they are, null as "null", true/false, numbers as written.
std::map<std::string, std::string> Flatten(const std::string& json) {
  // The JSON and the walker script are both written into a temporary directory, then python3 runs
  // on them. Objects print "path{}=keys" in document order, arrays print "path#=length", and
  // scalars print "path=value" without the trailing dot. For example, {"a":[1]} gives "{}=a",
  // "a.#=1" and "a.0=1".
  TempDir tmp;
  const std::string file = tmp.path() + "/status.json";
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  EXPECT_TRUE(WriteFileText(file, json));
  const std::string script =
      "import json,sys\n"
      "def walk(p, v):\n"
      "  if isinstance(v, dict):\n"
      "    print(p + '{}=' + ','.join(v.keys()))\n"
      "    for k in v: walk(p + k + '.', v[k])\n"
      "  elif isinstance(v, list):\n"
      "    print(p + '#=' + str(len(v)))\n"
      "    for i, x in enumerate(v): walk(p + str(i) + '.', x)\n"
      "  else:\n"
      "    print(p[:-1] + '=' + ('null' if v is None else str(v).lower() if isinstance(v, bool) "
      "else str(v)))\n"
      "walk('', json.load(open(sys.argv[1], encoding='utf-8')))\n";
  const std::string scriptFile = tmp.path() + "/flatten.py";
  EXPECT_TRUE(WriteFileText(scriptFile, script));
  std::string out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + Quoted(scriptFile) + " " + Quoted(file), &out), 0)
      << json;
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  // Each line is split at its first '=', so a value that itself contains '=' keeps it. A path
  // printed twice keeps its last value.
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The current time as unpadded lowercase hex. It serves as the alarm reference and as the name of
// its log file; 16 bytes hold the at most 8 digits plus the terminator.
std::string HexNow() {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(time(nullptr)));
  return buf;
}

// A LastLoss value as the window's tooltip and the status show it (the controller runs in UTC).
std::string UtcStamp(const std::string& hex) {
  // The hex is parsed in base 16 and formatted in UTC, so "0" gives 01.01.1970 00:00:00.
  time_t t = static_cast<time_t>(strtoul(hex.c_str(), nullptr, 16));
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return buf;
}

// Keeps the newest n lines; the vector is taken by value, so the caller's copy is untouched. For
// example, 12 lines with n = 10 drop the first 2, and 10 or fewer come back unchanged.
std::vector<std::string> LastLines(std::vector<std::string> lines, size_t n) {
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
  return lines;
}

// The controller of the scenario: it watches a live peer (entry 1), a peer nobody answers for
// (entry 2) and itself (entry 3); a master alarm whose alarm server log says "empty group".
class StatusScenario : public ::testing::Test {
 protected:
  // Entry 2 points at a port this fixture keeps closed, and entry 3 at a_ itself. b_ is started
  // before a_ so that it already answers at a_'s first sweep. Any failed ASSERT here ends the test
  // before its body runs.
  void SetUp() override {
    a_.Set("Config", "WatchTimeout", "60");
    a_.Set("Config", "SlaveTimeout", "600");
    a_.Set("Config", "MaxAlarmDbChecks", "1000");
    a_.Set("zqaredundant", "Mode", "1", "zqalarm.ini");
    a_.Watch(1, "127.0.0.1", b_);
    const std::string s = a_.Section();
    a_.Set(s, "HostIp2", "127.0.0.1");
    int gonePort = 0;
    gone_ = UniqueFd(HoldClosedPort(&gonePort));
    ASSERT_TRUE(gone_.IsOpen());
    a_.Set(s, "HostPort2", std::to_string(gonePort));  // nobody listens there, nobody can
    a_.Set(s, "HostName2", "GONE");
    a_.Set(s, "HostIp3", "127.0.0.1");
    a_.Set(s, "HostPort3", std::to_string(a_.port()));
    a_.Set(s, "HostName3", a_.name());
    ASSERT_TRUE(b_.Start()) << b_.Output();
    ASSERT_TRUE(a_.Start()) << a_.Output();
    // The first sweep, 2 s after the start: the live peer answers, the other is lost.
    ASSERT_TRUE(WaitUntil(
        [&] { return a_.Count("Level for alarm loss counter not reached 1 level:[3]") == 1; }, 30s))
        << a_.LogText();
  }

  // A non-zero exit is recorded as a failure, but the output is still flattened, so the field
  // checks still report what came back.
  std::map<std::string, std::string> Json() {
    Outcome run = Status(a_.WindowsDir(), "--json");
    EXPECT_EQ(run.code, 0) << run.err;
    return Flatten(run.out);
  }

  // Members are destroyed in reverse order of declaration, so gone_ keeps its port held until
  // after both controllers are torn down.
  UniqueFd gone_;  // the port of the peer that is down
  GroupMember a_{"STATA"};
  GroupMember b_{"STATB"};
};

TEST_F(StatusScenario, TextAndJsonShowTheTablesCountersAndLogLinesOfTheConversation) {
  // The conversation: a master-alarm file; a slave's first question, its question with the
  // reference and its report; a question about an alarm never received; one watchdog request;
  // one connection that closes without a request.
  const std::string ref = HexNow();
  // A file named after the reference under the log directory, with CRLF line endings. This is
  // where the controller looks the alarm up; the test later waits for "Master alarm with empty
  // group" in a_'s log.
  ASSERT_TRUE(
      WriteFileText(a_.DriveRoot() + "/zqt/log/" + ref + ".log", "[Alarm]\r\nAlarmGroup=8\r\n"));
  const std::string file = a_.WatchDir() + "/alarm.zqm";
  ASSERT_TRUE(WriteFileText(file,
                            "[Alarm]\r\nAlarmKey=4711\r\nAlarmName=Fire hall\r\n"
                            "AlarmDate=12.12.2026 10:00:00\r\nAlarmRef=" +
                                ref + "\r\nType=0\r\nStatus=0\r\n"));
  // The file disappearing shows the controller has taken it in; counters.master_files is expected
  // to be 1.
  ASSERT_TRUE(WaitUntil([&] { return !FileExists(file); }, 20s)) << a_.LogText();
  // A first question carries reference 1, and the master answers WAIT with the real reference.
  EXPECT_EQ(Talk(a_.port(), WithNul("4711\r1\rQUESTION")).reply, WithNul("WAIT\r" + ref));
  Talk(a_.port(), WithNul("4711\r" + ref + "\rQUESTION"));
  Talk(a_.port(), WithNul("4711\r" + ref + "\rCANCELED"));
  // Key 4712 was never sent as a master-alarm file, which produces the newest table row, "Alarm
  // not received".
  Talk(a_.port(), WithNul("4712\r1\rQUESTION"));
  EXPECT_EQ(Talk(a_.port(), WithNul("0\rwatchdog\rTEST")).reply, WithNul("OK\rSTATA"));
  // A connection that sends nothing yields the single read failure counted as connections_failed
  // and logged as "Read failed".
  Talk(a_.port(), "");
  ASSERT_TRUE(WaitUntil([&] { return a_.Count("Master alarm with empty group") == 1; }, 30s))
      << a_.LogText();
  ASSERT_TRUE(WaitUntil([&] { return a_.Count("Read failed") == 1; }, 10s)) << a_.LogText();

  auto j = Json();
  // The document's fields, by name and order: the README's table, which scripts rely on.
  EXPECT_EQ(j["{}"],
            "format,computer_name,mode,role,version,pid,running_since,running_since_epoch,port,"
            "windows_dir,watch_path,watch_dir,db_path,db_dir,watchdog_interval_min,"
            "watchdog_alarm_loss_count,allowed_clients,alarms,last_watchdog_alarm,last_watchdog_"
            "alarm_stamp,"
            "hosts,counters,log_tail");
  EXPECT_EQ(j["alarms.0.{}"],
            "slot,key,ref,name,date,type,type_text,master_state,master_text,slave_state,"
            "slave_text,check_count");
  EXPECT_EQ(j["hosts.0.{}"],
            "entry,name,address,port,watched,status,status_text,loss_count,alarm_loss_count,"
            "last_loss,last_loss_stamp");
  EXPECT_EQ(j["counters.{}"],
            "watchdog_requests,startalarm_requests,alarm_questions,alarm_reports,"
            "connections_refused,connections_failed,master_files,outcomes_succeeded,"
            "outcomes_failed,outcomes_given_up,watchdog_sweeps,starter_runs,starter_failures");
  EXPECT_EQ(j["format"], "1");
  // null here stands for AllowedClients being unset; the text form says "everyone".
  EXPECT_EQ(j["allowed_clients"], "null");
  EXPECT_EQ("dedurevad " + j["version"] + "\n",
            CommandOutput(Quoted(ProgramUnderTest()) + " --version"));
  EXPECT_EQ(j["windows_dir"], a_.WindowsDir());
  EXPECT_EQ(j["computer_name"], "STATA");
  EXPECT_EQ(j["role"], "MASTER");
  EXPECT_EQ(j["mode"], "1");
  EXPECT_EQ(j["pid"], std::to_string(a_.process().pid()));
  EXPECT_EQ(j["port"], std::to_string(a_.port()));
  EXPECT_EQ(j["watch_path"], "\\zqt\\dedurevad");
  EXPECT_EQ(j["watch_dir"], a_.WatchDir());
  EXPECT_EQ(j["db_path"], a_.Get("Config", "DbPath"));
  EXPECT_EQ(j["db_dir"], a_.DriveRoot() + "/zqt/log");
  EXPECT_EQ(j["watchdog_interval_min"], "1");
  EXPECT_EQ(j["watchdog_alarm_loss_count"], a_.Get("Config", "StartWdogAlrOnLossCnt"));

  // The alarm table, newest first: the alarm never received, then the master alarm.
  EXPECT_EQ(j["alarms.#"], "2");
  // Row 0 is the newest alarm (4712) and row 1 the master alarm 4711. Only the listed fields are
  // compared.
  const std::map<std::string, std::string> alarms = {
      {"alarms.0.slot", "0"},
      {"alarms.0.key", "4712"},
      {"alarms.0.type_text", "Masteralarm"},
      {"alarms.0.master_text", "Alarm not received"},
      {"alarms.0.slave_text", "Slave started alarm"},
      {"alarms.0.master_state", "3"},
      {"alarms.0.slave_state", "4"},
      {"alarms.1.slot", "1"},
      {"alarms.1.key", "4711"},
      {"alarms.1.name", "Fire hall"},
      {"alarms.1.ref", ref},
      {"alarms.1.date", "12.12.2026 10:00:00"},
      {"alarms.1.type", "0"},
      {"alarms.1.type_text", "Masteralarm"},
      {"alarms.1.master_state", "1"},
      {"alarms.1.master_text", "Masteralarm (local) successfull"},
      {"alarms.1.slave_state", "3"},
      {"alarms.1.slave_text", "Slave cancelled alarm"},
      {"alarms.1.check_count", "0"},
  };
  for (const auto& [field, value] : alarms) EXPECT_EQ(j[field], value) << field;

  // The host table as the INI file holds it.
  EXPECT_EQ(j["hosts.#"], "3");
  const std::string s = a_.Section();
  // Host n (1 to 3) is array index n-1. Each field is compared with the INI value, with "0" passed
  // to Get where the key may be absent.
  for (int n = 1; n <= 3; ++n) {
    const std::string h = "hosts." + std::to_string(n - 1) + ".";
    const std::string k = std::to_string(n);
    EXPECT_EQ(j[h + "entry"], k);
    EXPECT_EQ(j[h + "name"], a_.Get(s, "HostName" + k));
    EXPECT_EQ(j[h + "address"], "127.0.0.1");
    EXPECT_EQ(j[h + "port"], a_.Get(s, "HostPort" + k));
    EXPECT_EQ(j[h + "status"], a_.Get(s, "HostStatus" + k, "0"));
    EXPECT_EQ(j[h + "loss_count"], a_.Get(s, "HostLossCnt" + k, "0"));
    EXPECT_EQ(j[h + "alarm_loss_count"], a_.Get(s, "AlarmLossCnt" + k, "0"));
    // last_loss_stamp is the raw hex from the INI file, while last_loss at hosts.1 is that value
    // run through UtcStamp.
    EXPECT_EQ(j[h + "last_loss_stamp"], a_.Get(s, "LastLoss" + k));
  }
  // Entry 1 answered the first sweep and entry 2 was lost once. Entry 3 is the controller itself,
  // so it is not watched.
  EXPECT_EQ(j["hosts.0.status_text"], "Connection OK");
  EXPECT_EQ(j["hosts.0.watched"], "true");
  EXPECT_EQ(j["hosts.0.last_loss"], "null");
  EXPECT_EQ(j["hosts.1.status_text"], "Failed to connect to server");
  EXPECT_EQ(j["hosts.1.watched"], "true");
  EXPECT_EQ(j["hosts.1.loss_count"], "1");
  EXPECT_EQ(j["hosts.1.last_loss"], UtcStamp(a_.Get(s, "LastLoss2")));
  EXPECT_EQ(j["hosts.2.watched"], "false");
  EXPECT_EQ(j["hosts.2.status_text"], "Waiting for watch-dog");
  EXPECT_EQ(j["last_watchdog_alarm"], "null");

  // alarm_questions 3 counts the two 4711 questions and the 4712 question. alarm_reports 1 is the
  // CANCELED report, and watchdog_sweeps 1 is the sweep SetUp waited for.
  const std::map<std::string, std::string> counters = {
      {"watchdog_requests", "1"}, {"startalarm_requests", "0"}, {"alarm_questions", "3"},
      {"alarm_reports", "1"},     {"connections_refused", "0"}, {"connections_failed", "1"},
      {"master_files", "1"},      {"outcomes_succeeded", "1"},  {"outcomes_failed", "0"},
      {"outcomes_given_up", "0"}, {"watchdog_sweeps", "1"},     {"starter_runs", "0"},
      {"starter_failures", "0"},
  };
  for (const auto& [name, value] : counters) EXPECT_EQ(j["counters." + name], value) << name;

  // The newest ten lines of the day's log, as the file has them.
  const std::vector<std::string> tail = LastLines(a_.LogLines(), 10);
  // ASSERT so that the index loop never runs against a tail of another length.
  ASSERT_EQ(j["log_tail.#"], std::to_string(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(j["log_tail." + std::to_string(i)], tail[i]);

  // The text shows the same.
  Outcome text = Status(a_.WindowsDir(), "");
  ASSERT_EQ(text.code, 0) << text.err;
  // Each line is searched for anywhere in the output as a whole line ending in "\n", so their
  // order is not checked. The last expected line is the newest log line.
  const std::vector<std::string> expected = {
      "* dedurevad on STATA - Master / Slave Controller",
      "      Role: MASTER",
      "       PID: " + std::to_string(a_.process().pid()),
      "      Port: " + std::to_string(a_.port()),
      "  Watchdog: every 1 min, alarm after 3 losses",
      "   Clients: everyone (AllowedClients empty)",
      "Alarms (2 of 33 slots used):",
      "   1: 4711 \"Fire hall\"  ref " + ref + "  date 12.12.2026 10:00:00  Masteralarm",
      "      master: Masteralarm (local) successfull; slave: Slave cancelled alarm; checks: 0",
      "   1: STATB 127.0.0.1:" + std::to_string(b_.port()) + "  Connection OK",
      "   2: GONE 127.0.0.1:" + a_.Get(s, "HostPort2") + "  Failed to connect to server",
      "      losses 1, alarm losses 1, last loss " + UtcStamp(a_.Get(s, "LastLoss2")),
      "   3: STATA 127.0.0.1:" + std::to_string(a_.port()) +
          "  Waiting for watch-dog (not watched)",
      "  conversations: watchdog 1, startalarm 0, alarm questions 3, alarm reports 1",
      "  connections: refused 0 (AllowedClients), failed 1 (read failures)",
      "  master-alarm files taken in: 1",
      "  outcomes: succeeded 1, failed 0, given up 0",
      "  watchdog sweeps: 1",
      "  starter: runs 0, failed launches 0",
      "  " + tail.back(),
  };
  for (const std::string& line : expected)
    EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << line << "\n---\n" << text.out;

  // A warning: one peer lost, under the alarm count.
  Outcome check = Status(a_.WindowsDir(), "--check");
  // Exit 1 is WARNING. The text after '|' is performance data, one "name=value;warn;crit;min;max"
  // entry per measure.
  EXPECT_EQ(check.code, 1) << check.out;
  EXPECT_EQ(check.out,
            "WARNING - 1 of 2 watched peers lost: GONE (up to 1 losses, alarm at 3) | "
            "peers_ok=1;;;0;2 peers_lost=1;1;;0;2 alarms=2;;;0;33\n");
}

// Each case only rewrites INI values between --check runs, and the verdict follows them. For
// example, in "lost under the alarm count" entry 2 has 2 losses below level 3, giving WARNING with
// code 1. At 3 losses the same peer gives CRITICAL with code 2. Status 0 counts as not polled yet
// and still gives OK.
TEST_F(StatusScenario, CheckFollowsTheHostTableInEachSituation) {
  const std::string s = a_.Section();
  struct Case {
    const char* what;
    const char* status1;
    const char* status2;
    const char* losses2;
    const char* level;
    int code;
    const char* head;
  } cases[] = {
      {"every watched peer answers", "1", "1", "0", "3", 0, "OK - 2 of 2 watched peers answer |"},
      {"one not polled yet", "1", "0", "0", "3", 0,
       "OK - 1 of 2 watched peers answer (1 not polled yet) |"},
      {"lost under the alarm count", "1", "4", "2", "3", 1,
       "WARNING - 1 of 2 watched peers lost: GONE (up to 2 losses, alarm at 3) |"},
      {"lost at the alarm count", "1", "2", "3", "3", 2,
       "CRITICAL - 1 of 2 watched peers lost: GONE (up to 3 losses, alarm at 3) |"},
      {"both lost, one over", "5", "2", "9", "3", 2,
       "CRITICAL - 2 of 2 watched peers lost: STATB, GONE (up to 9 losses, alarm at 3) |"},
  };
  for (const Case& c : cases) {
    a_.Set(s, "HostStatus1", c.status1);
    // Entry 1's loss count is reset in every case, so the "up to N losses" figure comes from entry
    // 2 alone.
    a_.Set(s, "HostLossCnt1", "0");
    a_.Set(s, "HostStatus2", c.status2);
    a_.Set(s, "HostLossCnt2", c.losses2);
    a_.Set("Config", "StartWdogAlrOnLossCnt", c.level);
    Outcome run = Status(a_.WindowsDir(), "--check");
    EXPECT_EQ(run.code, c.code) << c.what << ": " << run.out;
    // rfind(head, 0) == 0 checks that the output starts with head; the performance data after '|'
    // is not compared.
    EXPECT_EQ(run.out.rfind(c.head, 0), 0u) << c.what << ": " << run.out;
  }
}

TEST(StatusEndToEnd, AllowedClientsInForceAndRefusedConnectionsAreShown) {
  ControllerUnderTest c("ALLOWED");
  c.Set("Config", "AllowedClients", "10.0.0.0/8, 192.168.1.7/24 garbage");
  ASSERT_TRUE(c.Start()) << c.Output();
  // Loopback is not listed: both requests are refused unread.
  EXPECT_EQ(Talk(c.port(), WithNul("0\rwatchdog\rX")).reply, "");
  EXPECT_EQ(Talk(c.port(), WithNul("4711\r1\rQUESTION")).reply, "");
  ASSERT_TRUE(WaitUntil([&] { return c.Count("not in AllowedClients") == 1; }, 10s));
  Outcome json = Status(c.WindowsDir(), "--json");
  ASSERT_EQ(json.code, 0) << json.err;
  auto j = Flatten(json.out);
  EXPECT_EQ(j["allowed_clients.#"], "2");
  EXPECT_EQ(j["allowed_clients.0"], "10.0.0.0/8");
  EXPECT_EQ(j["allowed_clients.1"], "192.168.1.0/24");
  EXPECT_EQ(j["counters.connections_refused"], "2");
  EXPECT_EQ(j["counters.watchdog_requests"], "0");
  EXPECT_EQ(j["counters.alarm_questions"], "0");
  Outcome text = Status(c.WindowsDir(), "");
  EXPECT_NE(text.out.find("   Clients: 10.0.0.0/8, 192.168.1.0/24 (AllowedClients)\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  connections: refused 2 (AllowedClients), failed 0 (read failures)\n"),
            std::string::npos)
      << text.out;
}

// With nothing running, plain and --json status exit 3 with stdout empty and the reason on stderr.
// --check reports the same case as CRITICAL with code 2.
TEST(StatusEndToEnd, WithoutARunningControllerStatusExitsThreeAndTheCheckIsCritical) {
  ControllerUnderTest c("NOCTL");
  Outcome text = Status(c.WindowsDir(), "");
  EXPECT_EQ(text.code, 3);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err,
            "dedurevad: no controller runs for Windows directory " + c.WindowsDir() + "\n");
  EXPECT_EQ(Status(c.WindowsDir(), "--json").code, 3);
  Outcome check = Status(c.WindowsDir(), "--check");
  EXPECT_EQ(check.code, 2);
  EXPECT_EQ(check.out,
            "CRITICAL - no controller answers for Windows directory " + c.WindowsDir() + "\n");
}

TEST(StatusEndToEnd, AnotherUserIsRefusedWithExitFourAndTheCheckIsUnknown) {
  // Skipped unless running as root with setpriv available, since the status must run under another
  // uid (65534) while the controller runs as root.
  if (geteuid() != 0 || !HaveProgram("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  ControllerUnderTest c("OTHERUSER");
  ASSERT_TRUE(c.Start()) << c.Output();
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  // Plain status exits 4 with empty stdout, while --check reports UNKNOWN with code 3.
  Outcome run = Status(c.WindowsDir(), "", asNobody);
  EXPECT_EQ(run.code, 4) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("status refused: only the controller's own user (uid 0) and root"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Status(c.WindowsDir(), "--json", asNobody).code, 4);
  Outcome check = Status(c.WindowsDir(), "--check", asNobody);
  EXPECT_EQ(check.code, 3);
  EXPECT_EQ(check.out.rfind("UNKNOWN - status refused", 0), 0u) << check.out;
  // The controller's own user still may.
  EXPECT_EQ(Status(c.WindowsDir(), "").code, 0);
}

// Something else holds the controller's local socket and answers nonsense.
TEST(StatusEndToEnd, AnAnswerThatCannotBeReadIsUnknown) {
  TempDir dir;
  char real[PATH_MAX];
  // The name is built from the resolved path; the status runs below are given the unresolved
  // dir.path().
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const std::string name = std::string("dedurevad:") + real;
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(name.size(), sizeof addr.sun_path - 1);
  // The address is zero-initialised and the name is copied from byte 1, so sun_path begins with a
  // NUL byte, which makes this an abstract socket name. len counts exactly the leading NUL plus
  // the name, with no terminator, because abstract names are matched byte for byte.
  memcpy(addr.sun_path + 1, name.data(), name.size());
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // Serves exactly two connections, one for each Status call below. Each reads up to 64 bytes and
  // replies "HELLO\n"; MSG_NOSIGNAL avoids SIGPIPE if the client has already gone.
  std::thread answerer([listener] {
    for (int i = 0; i < 2; ++i) {
      int client = accept(listener, nullptr, nullptr);
      if (client < 0) return;
      char buf[64];
      (void)!recv(client, buf, sizeof buf, 0);
      (void)!send(client, "HELLO\n", 6, MSG_NOSIGNAL);
      close(client);
    }
  });
  // The runs are sequential, so the thread has finished both accepts by the time it is joined.
  Outcome check = Status(dir.path(), "--check");
  Outcome text = Status(dir.path(), "");
  answerer.join();
  close(listener);
  // The same unreadable answer maps to UNKNOWN (3) for --check and to exit 1 for plain status.
  EXPECT_EQ(check.code, 3);
  EXPECT_EQ(check.out, "UNKNOWN - the controller's answer could not be read\n");
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.err, "dedurevad: status: the controller's answer could not be read\n");
}

}  // namespace
