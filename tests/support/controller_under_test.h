// One real dedurevad program for the end-to-end tests, with everything it needs of its own: a
// Windows directory, a drive root with \zqt\dedurevad and \zqt\log, a run directory with log/,
// a bin/ with the shipped starter stand-in zqe first on PATH, and a free TCP port.
#pragma once

#include <string>
#include <vector>

#include "tests/support/controller_process.h"
#include "tests/support/temp_dir.h"

class ControllerUnderTest {
 public:
  // How Start runs the program.
  struct StartOptions {
    bool headless = true;                // --headless
    std::vector<std::string> prefix;     // words before the program ("ip netns exec NAME")
    std::vector<std::string> extraArgs;  // after the program's own options
    std::vector<std::string> extraEnv;   // "NAME=value", replacing inherited ones
    std::string program;                 // another program file; empty: the one built
    bool waitForStart = true;            // wait for the start line and the listening port
  };

  // name: the computer name. The controller gets SocketPort = a free port, WDogIntervalMin 0
  // (no watchdog) unless the test writes other settings before Start, and TZ=UTC.
  explicit ControllerUnderTest(const std::string& name = "E2EPC");
  ~ControllerUnderTest();  // Stop()
  ControllerUnderTest(const ControllerUnderTest&) = delete;
  ControllerUnderTest& operator=(const ControllerUnderTest&) = delete;

  const std::string& name() const { return name_; }
  int port() const { return port_; }
  // Paths under the test's own directory; WindowsDir() is "W", DriveRoot() "R", RunDir() "run".
  std::string Dir(const std::string& sub) const;
  std::string WindowsDir() const { return Dir("W"); }
  std::string DriveRoot() const { return Dir("R"); }
  std::string RunDir() const { return Dir("run"); }
  std::string LogDir() const { return Dir("run/log"); }
  std::string WatchDir() const { return Dir("R/zqt/dedurevad"); }
  std::string WatchdogSection() const { return "WDog_" + name_; }

  // One key of an INI file of the Windows directory, written and read with the profile layer.
  void Set(const std::string& section, const std::string& key, const std::string& value,
           const std::string& file = "dedurevad.ini");
  // The key's value, or def when it is missing.
  std::string Get(const std::string& section, const std::string& key, const std::string& def = "",
                  const std::string& file = "dedurevad.ini") const;
  // Uses port from now on (written as SocketPort); a fixed port is never changed by Start.
  void UsePort(int port);
  // Starts from no settings at all (dedurevad.ini removed), so on the default port 4010. When
  // the tests run as root the program runs in a network namespace of its own, where no other
  // program of the machine holds that port; otherwise tests that use it hold the ctest resource
  // lock port4010.
  void UseEmptySettings();

  // The program's options for this controller (--headless unless told otherwise, the
  // directories, the computer name) and the variables it runs with, for a second start.
  std::vector<std::string> ProgramArguments(bool headless = true) const;
  std::vector<std::string> ProgramEnvironment() const;

  // Starts the program in RunDir() and, unless told otherwise, waits (15 s at most) for its
  // start line and for it to listen on its port. A controller that finds its free port taken
  // meanwhile (another test's server got it first) is stopped and started again on another one,
  // unless the test fixed the port. false when it did not start.
  bool Start(const StartOptions& options);
  bool Start() { return Start(StartOptions()); }
  // Ends the program with SIGTERM (continuing it first, if stopped); its exit status, or -1 when
  // it did not run or did not end within 30 s.
  int Stop();
  bool Running() const { return process_.Running(); }
  ControllerProcess& process() { return process_; }

  // Whether the program listens on port now (read from its own /proc entries: silent, no
  // connection is made).
  bool Listening() const;

  // The event log: each line without CR LF, the lines without their time, the raw text, how many
  // lines contain text, and whether the start line was written.
  std::vector<std::string> LogLines() const;
  std::vector<std::string> LogWithoutTimes() const;
  std::string LogText() const;
  int Count(const std::string& text) const;
  bool Started() const;
  // What the program wrote on stdout and stderr.
  std::string Output() const;
  // The arguments of each call of the starter zqe, in order.
  std::vector<std::string> StarterCalls() const;
  std::string StarterLog() const { return Dir("zqe.log"); }

  static constexpr const char* kStartLine = "0, , Start of Master / Slave Controller";

 private:
  bool StartOnce(const StartOptions& options);
  int StartLineCount() const;

  TempDir dir_;
  std::string name_;
  int port_ = 0;
  bool portFixed_ = false;
  bool ownNetwork_ = false;  // runs in a network namespace of its own
  ControllerProcess process_;
};

// The program the end-to-end tests start: the dedurevad built with them.
const char* ProgramUnderTest();
