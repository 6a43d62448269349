// Setting up, starting and reading one real dedurevad program for an end-to-end test.
#include "tests/support/controller_under_test.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/event_log_reader.h"
#include "tests/support/free_port.h"

namespace {

using namespace std::chrono_literals;

// Start makes up to this many attempts; a new one follows only when the chosen free port turned
// out to be taken by another server.
constexpr int kStartAttempts = 5;
// When UseEmptySettings finds the test running as root and this program executable, StartOnce puts
// "unshare --net" in front, so the fixed default port is bound in a network of its own.
constexpr const char* kUnshare = "/usr/bin/unshare";
// Each attempt of Start waits this long for the new start line and the listening socket.
constexpr auto kStartLimit = 15s;
constexpr auto kStopLimit = 30s;
// "dd.mm.yyyy hh:mm:ss " before the arguments in each line of the starter stand-in's log.
constexpr size_t kStarterTimeLength = 20;

// Overwrites an earlier copy and makes it executable; false if either step fails, which the
// constructor does not check.
bool CopyExecutable(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec && chmod(to.c_str(), 0755) == 0;
}

}  // namespace

const char* ProgramUnderTest() {
  return DEDUREVAD_PROGRAM;
}

ControllerUnderTest::ControllerUnderTest(const std::string& name) : name_(name) {
  for (const char* sub : {"W", "R/zqt/dedurevad", "R/zqt/log", "run/log", "bin"})
    std::filesystem::create_directories(Dir(sub));
  CopyExecutable(DEDUREVAD_STARTER, Dir("bin/zqe"));
  port_ = FreePort();
  Set("Config", "SocketPort", std::to_string(port_));
  Set("Config", "WDogIntervalMin", "0");
}

ControllerUnderTest::~ControllerUnderTest() {
  Stop();
}

std::string ControllerUnderTest::Dir(const std::string& sub) const {
  return dir_ / sub;
}

// The Windows directory is set again before each write, so that with several controllers in one
// test each writes into its own W directory.
void ControllerUnderTest::Set(const std::string& section, const std::string& key,
                              const std::string& value, const std::string& file) {
  SetWindowsDirectory(WindowsDir());
  WriteProfileString(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

std::string ControllerUnderTest::Get(const std::string& section, const std::string& key,
                                     const std::string& def, const std::string& file) const {
  SetWindowsDirectory(WindowsDir());
  char buf[512];
  ReadProfileString(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf, file.c_str());
  return buf;
}

// A fixed port makes Start give up instead of moving to another port when the bind fails.
void ControllerUnderTest::UsePort(int port) {
  port_ = port;
  portFixed_ = true;
  Set("Config", "SocketPort", std::to_string(port));
}

// Without a settings file the controller listens on the default port, so it is fixed like one
// given with UsePort.
void ControllerUnderTest::UseEmptySettings() {
  std::filesystem::remove(Dir("W/dedurevad.ini"));
  port_ = kDefaultSocketPort;  // what a controller without SocketPort listens on
  portFixed_ = true;
  ownNetwork_ = geteuid() == 0 && access(kUnshare, X_OK) == 0;
}

std::vector<std::string> ControllerUnderTest::ProgramArguments(bool headless) const {
  std::vector<std::string> args;
  if (headless) args.push_back("--headless");
  for (const std::string& a :
       {std::string("--windows-dir"), WindowsDir(), std::string("--drive-root"), DriveRoot(),
        std::string("--computer-name"), name_})
    args.push_back(a);
  return args;
}

std::vector<std::string> ControllerUnderTest::ProgramEnvironment() const {
  const char* path = getenv("PATH");
  return {"PATH=" + Dir("bin") + ":" + (path ? path : "/usr/bin:/bin"), "TZ=UTC",
          "ZQE_LOG=" + StarterLog(), "HOME=" + RunDir()};
}

// The counts are taken before each attempt so that start and port-taken lines left in the log by
// earlier runs do not count. Example: the bind to port 40000 fails, so the new "Can't listen" line
// sets portTaken; Stop, a new free port is written, and the next attempt starts.
bool ControllerUnderTest::Start(const StartOptions& options) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    const int startsBefore = StartLineCount();
    const std::string taken = "Can't listen to port " + std::to_string(port_);
    const int takenBefore = Count(taken);
    if (!StartOnce(options)) return false;
    if (!options.waitForStart) return true;
    bool portTaken = false;
    const bool ready = WaitUntil(
        [&] {
          portTaken = Count(taken) > takenBefore;
          return portTaken || !process_.Running() ||
                 (StartLineCount() > startsBefore && Listening());
        },
        kStartLimit);
    if (ready && !portTaken && process_.Running()) return true;
    // Another server took the free port between its choice and the bind: start again elsewhere.
    Stop();
    // A child that died or did not listen in time, or a taken port that may not change, ends Start
    // with false.
    if (!portTaken || portFixed_) return false;
    port_ = FreePort();
    Set("Config", "SocketPort", std::to_string(port_));
  }
  return false;
}

// Words in order: unshare --net, options.prefix (such as a netns exec line), the program, its
// arguments, then extraArgs; extraEnv goes after the fixed entries.
bool ControllerUnderTest::StartOnce(const StartOptions& options) {
  std::vector<std::string> words;
  if (ownNetwork_) words = {kUnshare, "--net"};
  words.insert(words.end(), options.prefix.begin(), options.prefix.end());
  words.push_back(options.program.empty() ? ProgramUnderTest() : options.program);
  if (options.headless) words.push_back("--headless");
  for (const std::string& w :
       {std::string("--windows-dir"), WindowsDir(), std::string("--drive-root"), DriveRoot(),
        std::string("--computer-name"), name_})
    words.push_back(w);
  words.insert(words.end(), options.extraArgs.begin(), options.extraArgs.end());
  const char* path = getenv("PATH");
  std::vector<std::string> env = {"PATH=" + Dir("bin") + ":" + (path ? path : "/usr/bin:/bin"),
                                  "TZ=UTC", "ZQE_LOG=" + StarterLog(), "HOME=" + RunDir()};
  env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
  // ControllerProcess uses posix_spawn, which does not search PATH, so the first word has to be a
  // path.
  const std::string program = words.front();
  words.erase(words.begin());
  return process_.Start(program, words, RunDir(), env, Dir("output.txt"));
}

// SIGCONT goes first so that a controller a test stopped with SIGSTOP can act on SIGTERM; the
// result is the exit code, or -1 when not running, killed or still running after 30 s.
int ControllerUnderTest::Stop() {
  if (!process_.Running()) return -1;
  process_.Signal(SIGCONT);
  process_.Signal(SIGTERM);
  return process_.WaitForExit(kStopLimit);
}

bool ControllerUnderTest::Listening() const {
  return process_.Running() && ListensOn(process_.pid(), port_);
}

std::vector<std::string> ControllerUnderTest::LogLines() const {
  return ReadEventLog(LogDir());
}

std::vector<std::string> ControllerUnderTest::LogWithoutTimes() const {
  return WithoutTimes(LogLines());
}

std::string ControllerUnderTest::LogText() const {
  return ReadEventLogText(LogDir());
}

int ControllerUnderTest::Count(const std::string& text) const {
  return CountLines(LogLines(), text);
}

bool ControllerUnderTest::Started() const {
  return StartLineCount() > 0;
}

// Whole lines, times removed, are compared with kStartLine, so each start of the program counts
// once.
int ControllerUnderTest::StartLineCount() const {
  int n = 0;
  for (const std::string& line : LogWithoutTimes()) n += line == kStartLine;
  return n;
}

std::string ControllerUnderTest::Output() const {
  return ReadFileText(Dir("output.txt"));
}

std::vector<std::string> ControllerUnderTest::StarterCalls() const {
  std::vector<std::string> calls;
  std::ifstream in(StarterLog());
  for (std::string line; std::getline(in, line);)
    calls.push_back(line.size() > kStarterTimeLength ? line.substr(kStarterTimeLength) : "");
  return calls;
}
