// One member of a redundant group for end-to-end tests: the real dedurevad program with its own
// Windows directory, drive root and run directory, its settings, its event log and host table.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/controller_process.h"
#include "tests/support/temp_dir.h"

// Seconds since 1970 of an event log line's date and time, read as UTC (members run with
// TZ=UTC); -1 when the line does not begin with them.
inline time_t LogLineTime(const std::string& line) {
  struct tm t = {};
  if (sscanf(line.c_str(), "%d.%d.%d, %d:%d:%d", &t.tm_mday, &t.tm_mon, &t.tm_year, &t.tm_hour,
             &t.tm_min, &t.tm_sec) != 6)
    return -1;
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  return timegm(&t);
}

class GroupMember {
 public:
  // name: the computer name; port: SocketPort. The watchdog sweeps every minute until
  // SweepWithoutPause(); the event log is written without extended lines unless set.
  GroupMember(const std::string& name, int port) : name_(name), port_(port) {
    for (const char* sub : {"W", "R/zqt/dedurevad", "R/zqt/log", "run/log", "bin"})
      std::filesystem::create_directories(dir_ / sub);
    // The starter's stand-in: one line with its arguments in zqe.log per call.
    WriteFileText(Dir("bin/zqe"), "#!/bin/sh\necho \"$*\" >> \"$ZQE_LOG\"\n");
    chmod(Dir("bin/zqe").c_str(), 0755);
    Set("Config", "SocketPort", std::to_string(port));
    Set("Config", "WDogIntervalMin", "1");
  }
  ~GroupMember() { Stop(); }

  const std::string& name() const { return name_; }
  int port() const { return port_; }
  std::string Dir(const std::string& sub) const { return dir_ / sub; }
  std::string Section() const { return "WDog_" + name_; }

  // Writes one key of dedurevad.ini.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    SetWindowsDirectory(Dir("W"));
    WriteProfileString(section.c_str(), key.c_str(), value.c_str(), "dedurevad.ini");
  }
  // Host entry n of this member's host table: another member at address.
  void Watch(int n, const std::string& address, const GroupMember& other) {
    const std::string k = std::to_string(n);
    Set(Section(), "HostIp" + k, address);
    Set(Section(), "HostPort" + k, std::to_string(other.port()));
    Set(Section(), "HostName" + k, other.name());
  }
  // A host table key of entry n ("" when missing).
  std::string Host(const std::string& key, int n) const {
    SetWindowsDirectory(Dir("W"));
    char buf[64];
    ReadProfileString(Section().c_str(), (key + std::to_string(n)).c_str(), "", buf, sizeof buf,
                      "dedurevad.ini");
    return buf;
  }

  // Starts the program headless in run/, behind the words of prefix (such as "/usr/sbin/ip
  // netns exec NAME"), with the starter stand-in zqe of bin/ first on PATH (its calls go to
  // zqe.log) and TZ=UTC, and waits until its first log line is written. false when it did not
  // start.
  bool Start(const std::vector<std::string>& prefix = {},
             const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> words = prefix;
    for (const std::string& w :
         {std::string(DEDUREVAD_BINARY), std::string("--headless"), std::string("--windows-dir"),
          Dir("W"), std::string("--drive-root"), Dir("R"), std::string("--computer-name"), name_})
      words.push_back(w);
    std::vector<std::string> env = {"PATH=" + Dir("bin") + ":" + getenv("PATH"), "TZ=UTC",
                                    "ZQE_LOG=" + Dir("zqe.log")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const std::string program = words[0];
    words.erase(words.begin());
    if (!process_.Start(program, words, Dir("run"), env)) return false;
    return WaitUntil([&] { return Log().find(kStartLine) != std::string::npos; },
                     std::chrono::seconds(15));
  }
  // From the next wait on, sweeps follow each other without a pause: WDogIntervalMin 0 read
  // by the running watchdog. Call it within 2 s of the start, before the first sweep has ended.
  void SweepWithoutPause() {
    Set("Config", "WDogIntervalMin", "0");
    process_.Signal(SIGHUP);
  }
  // Ends the program with SIGTERM; its exit status, or -1.
  int Stop() {
    if (!process_.Running()) return -1;
    process_.Signal(SIGCONT);
    process_.Signal(SIGTERM);
    return process_.WaitForExit(std::chrono::seconds(30));
  }
  ControllerProcess& process() { return process_; }

  // The raw text of every event log file.
  std::string Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir("run/log"), ec))
      all += ReadFileText(e.path().string());
    return all;
  }
  // Each log line without its CR LF.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string text = Log();
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
  // How many log lines contain text.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : LogLines()) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  static constexpr const char* kStartLine = ", Start of Master / Slave Controller\r\n";
  TempDir dir_;
  std::string name_;
  int port_;
  ControllerProcess process_;
};
