// `dedurevad check-config` end to end: on a good configuration it exits 0 and changes no file;
// on each broken one it names the problem on one line with its file and key and exits non-zero.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/database.h"
#include "tests/support/controller_under_test.h"
#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

namespace {

// Result of one check-config run: the exit code (-1 until a command has run), the whole standard
// output, and the problem lines picked out of that output in the order they were printed.
struct Outcome {
  int code = -1;
  std::string out;
  std::vector<std::string> problems;  // the lines beginning with "error: " or "warning: "
};

// Single-quotes a word for the shell. An embedded quote closes the quoted part, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'. An empty word becomes '', which is still one
// argument.
std::string Quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A controller's configuration, as the end-to-end tests give one, made complete and clean: a
// server list entry, a watched peer, the alarm server's files and its alarm table vm001.dbf.
class Configuration : public ControllerUnderTest {
 public:
  // Besides the settings, this makes the db1 directory under the drive root that Vm001Path names.
  // It creates a real two-field table there, so the check that opens vm001.dbf as a dBase table
  // passes on the good configuration.
  Configuration() : ControllerUnderTest("CHECKPC") {
    Set("Config", "WDogIntervalMin", "2");
    Set(WatchdogSection(), "HostIp1", "127.0.0.1");
    Set(WatchdogSection(), "HostName1", "PEER");
    Set(WatchdogSection(), "HostPort1", "4011");
    Set(WatchdogSection(), "HostIp2", "localhost");
    Set(WatchdogSection(), "HostName2", "CHECKPC");
    Set("Server1", "ServerIP", "127.0.0.1");
    Set("Server1", "ServerName", "PEER");
    Set("zqaredundant", "Mode", "3", "zqalarm.ini");
    Set("SETTINGS", "ResolveHosts", "0", "zqt.ini");
    Set("Config", "Vm001Path", "\\db1\\", "zqaconf.ini");
    std::filesystem::create_directories(DriveRoot() + "/db1");
    // The empty entry ends the field list.
    static const FIELD4INFO kFields[] = {{"T02", 'C', 2, 0}, {"T33", 'C', 40, 0}, {}};
    CDatabase db;
    // Create reports success as 1 here. A failure only marks the test failed, and construction
    // goes on.
    EXPECT_EQ(db.Create((DriveRoot() + "/db1/vm001.dbf").c_str(), kFields), 1);
    db.Close();
  }

  // Runs check-config in the run directory with the controller's variables (PATH with zqe).
  Outcome Check(const std::string& path = "") const {
    // One shell line: cd into the run directory, then env with every controller variable, so
    // check-config sees the controller's environment. A non-empty path replaces only the PATH=
    // entry, e.g. "/usr/bin:/bin" to leave zqe out of reach. Standard error is discarded, so only
    // standard output is parsed.
    std::string command = "cd " + Quoted(RunDir()) + " && env";
    for (const std::string& v : ProgramEnvironment())
      command += " " + Quoted(v.compare(0, 5, "PATH=") == 0 && !path.empty() ? "PATH=" + path : v);
    command += " " + Quoted(ProgramUnderTest()) + " check-config --windows-dir " +
               Quoted(WindowsDir()) + " --drive-root " + Quoted(DriveRoot()) + " --computer-name " +
               name() + " 2>/dev/null";
    Outcome o;
    o.code = RunCommand(command, &o.out);
    std::istringstream lines(o.out);
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix. The key listing and the
    // closing summary stay in out only.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0)
        o.problems.push_back(line);
    return o;
  }
};

// Every file and directory under dir with its modification time and size.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Maps each path to "seconds.nanoseconds size" of its modification time and size. Two snapshots
  // compare equal only when no entry was created, removed, resized or rewritten. lstat looks at
  // links themselves, and an entry that vanishes between listing and lstat is skipped.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    files[e.path().string()] = std::to_string(st.st_mtim.tv_sec) + "." +
                               std::to_string(st.st_mtim.tv_nsec) + " " +
                               std::to_string(st.st_size);
  }
  return files;
}

TEST(CheckConfigEndToEnd, AGoodConfigurationExitsZeroAndWritesNothing) {
  Configuration c;
  // Dir("") is the top of the controller's test tree, so every file the check could touch is
  // covered.
  const auto before = Snapshot(c.Dir(""));
  Outcome o = c.Check();
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(o.problems.empty()) << o.out;
  // The newlines on both sides make the summary match only as a whole line.
  EXPECT_NE(o.out.find("\nno problem found\n"), std::string::npos) << o.out;
  EXPECT_EQ(Snapshot(c.Dir("")), before) << "check-config changed a file";
  // Each key with its value and where it comes from, through the controller's own readers.
  const std::string s = "dedurevad.ini [WDog_CHECKPC] ";
  // Each expected line must appear whole, between newlines. It states the value, the file and
  // section it belongs to, and whether it was read from the file or is a default that a start
  // would write back.
  for (const std::string& line : {
           "dedurevad.ini [Config] SocketPort = \"" + std::to_string(c.port()) +
               "\"  (in the file)",
           std::string("dedurevad.ini [Config] SlaveTimeout = \"10\"  (missing: default; a start "
                       "writes \"10\" back)"),
           std::string("dedurevad.ini [Config] WDogIntervalMin = \"2\"  (in the file)"),
           std::string("dedurevad.ini [Config] DbPath = \"\\zqt\\log\"  (missing: default; a "
                       "start writes \"\\zqt\\log\" back)"),
           std::string("dedurevad.ini [Config] StartWdogAlrOnLossCnt = \"3\"  (missing: "
                       "default; a start writes \"3\" back)"),
           std::string("dedurevad.ini [Config] WatchPath = \"\\zqt\\dedurevad\"  (missing: "
                       "default)"),
           std::string("dedurevad.ini [Config] AllowedClients = \"\"  (missing: default)"),
           s + "HostIp1 = \"127.0.0.1\"  (in the file)",
           s + "HostPort1 = \"4011\"  (in the file)",
           s + "WatchDogAlarm = \"7099\"  (missing: default)",
           std::string("zqalarm.ini [zqaredundant] Mode = \"3\"  (in the file)"),
           std::string("zqaconf.ini [Config] Vm001Path = \"\\db1\\\"  (in the file)"),
       })
    EXPECT_NE(o.out.find("\n" + line + "\n"), std::string::npos) << line << "\n---\n" << o.out;
  // Only host entries 1 and 2 are set. A listing that printed empty entries would show HostIp3.
  EXPECT_EQ(o.out.find("HostIp3"), std::string::npos) << "an empty entry is listed";
}

// Each case breaks one thing in a fresh configuration and expects exactly one problem line. Errors
// end with exit code 2, while the only warning case ends with 1.
TEST(CheckConfigEndToEnd, EachBrokenConfigurationIsNamedOnOneLine) {
  struct Case {
    const char* what;
    std::function<void(Configuration&)> breakIt;
    std::string path;  // PATH for the check; empty: the controller's own (zqe on it)
    int code;
    std::function<std::string(const Configuration&)> line;
  } cases[] = {
      {"watched directory missing and not to be made",
       [](Configuration& c) { c.Set("Config", "WatchPath", "\\nowhere\\alarms"); }, "", 2,
       [](const Configuration& c) {
         // The path is shown resolved under the drive root with forward slashes, although the key
         // holds a backslashed value.
         return "error: dedurevad.ini [Config] WatchPath: " + c.DriveRoot() +
                "/nowhere/alarms does not exist and a start cannot make it (one level only): "
                "master-alarm files are not seen";
       }},
      {"port out of range", [](Configuration& c) { c.Set("Config", "SocketPort", "70000"); }, "", 2,
       [](const Configuration&) {
         return std::string(
             "error: dedurevad.ini [Config] SocketPort: 70000 is not a port (1 to 65535)");
       }},
      {"host entry with a bad address",
       [](Configuration& c) { c.Set(c.WatchdogSection(), "HostIp1", "10.0.0.300"); }, "", 2,
       [](const Configuration&) {
         return std::string(
             "error: dedurevad.ini [WDog_CHECKPC] HostIp1: \"10.0.0.300\" is not "
             "an IPv4 address (a.b.c.d)");
       }},
      {"host entry with a port out of range",
       [](Configuration& c) { c.Set(c.WatchdogSection(), "HostPort1", "0"); }, "", 2,
       [](const Configuration&) {
         return std::string(
             "error: dedurevad.ini [WDog_CHECKPC] HostPort1: 0 is not a port (1 to 65535)");
       }},
      {"zqe missing", [](Configuration&) {}, "/usr/bin:/bin", 2,
       [](const Configuration&) {
         return std::string(
             "error: PATH: zqe is not found: the controller cannot start alarms "
             "on the alarm server");
       }},
      {"vm001.dbf not a dBase table",
       [](Configuration& c) { WriteFileText(c.DriveRoot() + "/db1/vm001.dbf", "not a table"); }, "",
       2,
       [](const Configuration& c) {
         return "error: zqaconf.ini [Config] Vm001Path: " + c.DriveRoot() +
                "/db1/vm001.dbf cannot be opened as a dBase table";
       }},
      {"result-table directory missing",
       [](Configuration& c) { std::filesystem::remove_all(c.DriveRoot() + "/zqt/log"); }, "", 2,
       [](const Configuration& c) {
         return "error: dedurevad.ini [Config] DbPath: " + c.DriveRoot() +
                "/zqt/log is no directory: no result table is found and every master alarm is "
                "given up as failed";
       }},
      {"event log directory missing",
       [](Configuration& c) { std::filesystem::remove_all(c.LogDir()); }, "", 2,
       [](const Configuration& c) {
         return "error: " + c.LogDir() +
                ": the event log directory does not exist: every log line is dropped";
       }},
      {"an AllowedClients entry that cannot be read",
       [](Configuration& c) { c.Set("Config", "AllowedClients", "127.0.0.1 10.0.0.0/33"); }, "", 1,
       [](const Configuration&) {
         return std::string(
             "warning: dedurevad.ini [Config] AllowedClients: \"10.0.0.0/33\" "
             "ignored: prefix length above 32");
       }},
  };
  // A new Configuration per case keeps one case's break from reaching the next.
  for (const Case& k : cases) {
    Configuration c;
    k.breakIt(c);
    Outcome o = c.Check(k.path);
    EXPECT_EQ(o.code, k.code) << k.what << "\n" << o.out;
    // Comparing with a one-element vector checks both the wording of the line and that no other
    // error or warning line was printed.
    EXPECT_EQ(o.problems, std::vector<std::string>{k.line(c)}) << k.what << "\n" << o.out;
  }
}

TEST(CheckConfigEndToEnd, APortTakenByAnotherProgramIsNamedWithItsProcess) {
  Configuration c;
  // SOCK_CLOEXEC keeps the socket out of the child shell and check-config. This test process is
  // then the only holder of the port, so the pid in the message must be getpid().
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(c.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding on loopback with the controller's configured port makes the port taken before the
  // check runs.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  Outcome o = c.Check();
  close(fd);
  EXPECT_EQ(o.code, 2) << o.out;
  ASSERT_EQ(o.problems.size(), 1u) << o.out;
  const std::string head = "error: dedurevad.ini [Config] SocketPort: port " +
                           std::to_string(c.port()) + " is taken by ";
  // Only the start of the line and the pid are fixed. The program name between "taken by " and the
  // pid is not checked.
  EXPECT_EQ(o.problems[0].rfind(head, 0), 0u) << o.problems[0];
  EXPECT_NE(o.problems[0].find("(pid " + std::to_string(getpid()) + ")"), std::string::npos)
      << o.problems[0];
}

// Here the port is held by the controller started for this same directory. check-config accepts
// that: no problem line and exit code 0.
TEST(CheckConfigEndToEnd, ThePortOfTheRunningControllerOfTheDirectoryIsNoProblem) {
  Configuration c;
  ASSERT_TRUE(c.Start()) << c.Output();
  Outcome o = c.Check();
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_TRUE(o.problems.empty()) << o.out;
}

}  // namespace
