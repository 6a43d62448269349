// One member of a redundant group for end-to-end tests: a controller under test whose watchdog
// sweeps every minute, with the other members it watches in its host table.
#pragma once

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/controller_under_test.h"

class GroupMember : public ControllerUnderTest {
 public:
  // name: the computer name. The watchdog sweeps every minute until SweepWithoutPause().
  explicit GroupMember(const std::string& name) : ControllerUnderTest(name) {
    Set("Config", "WDogIntervalMin", "1");
  }

  std::string Section() const { return WatchdogSection(); }
  // Host entry n of this member's host table: the other member at address. Should the other
  // member start on another port than it chose first, the entry follows it.
  void Watch(int n, const std::string& address, GroupMember& other) {
    other.watchers_.push_back({this, n, address});
    WriteEntry(n, address, other);
  }
  // A host table key of entry n ("" when missing).
  std::string Host(const std::string& key, int n) const {
    return Get(Section(), key + std::to_string(n));
  }

  // Starts the program headless behind the words of prefix (such as "/usr/sbin/ip netns exec
  // NAME") and waits for its start; false when it did not start.
  bool Start(const std::vector<std::string>& prefix = {},
             const std::vector<std::string>& extraEnv = {}) {
    StartOptions options;
    options.prefix = prefix;
    options.extraEnv = extraEnv;
    const int chosen = port();
    if (!ControllerUnderTest::Start(options)) return false;
    if (port() != chosen)
      for (const Watcher& w : watchers_) w.member->WriteEntry(w.n, w.address, *this);
    return true;
  }
  // From the next wait on, sweeps follow each other without a pause: WDogIntervalMin 0 read
  // by the running watchdog. Call it within 2 s of the start, before the first sweep has ended.
  void SweepWithoutPause() {
    Set("Config", "WDogIntervalMin", "0");
    process().Signal(SIGHUP);
  }
  // The raw text of every event log file.
  std::string Log() const { return LogText(); }

 private:
  struct Watcher {
    GroupMember* member;  // watches this one as its entry n
    int n;
    std::string address;
  };
  void WriteEntry(int n, const std::string& address, const GroupMember& other) {
    const std::string k = std::to_string(n);
    Set(Section(), "HostIp" + k, address);
    Set(Section(), "HostPort" + k, std::to_string(other.port()));
    Set(Section(), "HostName" + k, other.name());
  }
  std::vector<Watcher> watchers_;
};
