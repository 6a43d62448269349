// What one watchdog sweep costs over ten answering peers on loopback: with the real sleeper
// (each close lingers 500 ms, as in the running controller) and with the linger taken out.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/settings.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/watchdog/loopback_peer.h"
#include "watchdog/host_table.h"
#include "watchdog/watchdog_poller.h"

namespace {

constexpr int kPeers = 10;

// The real clock, but sleeps return at once: the sweep without the close linger.
class NoLingerEnv : public RealEnv {
 public:
  bool Sleep(int) override { return true; }
};

// Ten peers answering like controllers, one host entry each, in a fresh Windows directory.
class Group {
 public:
  Group() {
    const std::string root_ = dir_.path();
    mkdir((root_ + "/windows").c_str(), 0755);
    mkdir((root_ + "/log").c_str(), 0755);
    SetWindowsDirectory(root_ + "/windows");
    SetDriveRoot(root_);
    SetLogDirectory("\\log\\");
    snprintf(g_szComputerName, kComputerNameSize, "BENCH");
    WriteProfileInt("Config", "StartWdogAlrOnLossCnt", 3, "dedurevad.ini");
    for (int n = 1; n <= kPeers; ++n) {
      std::string name = "PEER" + std::to_string(n);
      std::string reply = "OK\r" + name + std::string(1, '\0');
      peers_.push_back(std::make_unique<LoopbackPeer>(LoopbackPeer::Answer(reply)));
      WriteHostString("WDog_BENCH", "HostIp%d", n, "127.0.0.1");
      WriteHostInt("WDog_BENCH", "HostPort%d", n, peers_.back()->port());
      WriteHostString("WDog_BENCH", "HostName%d", n, name.c_str());
    }
  }
  ~Group() { peers_.clear(); }
  // How many entries the last sweep acknowledged.
  int Acknowledged() const {
    int ok = 0;
    for (int n = 1; n <= kPeers; ++n)
      ok += ReadHostInt("WDog_BENCH", "HostStatus%d", n, 0) == HS_OK;
    return ok;
  }

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<LoopbackPeer>> peers_;
};

void Sweep(benchmark::State& state, Env* env) {
  Group group;
  SetEnv(env);
  for (auto _ : state) RunWatchdogSweep();
  SetEnv(nullptr);
  if (group.Acknowledged() != kPeers) state.SkipWithError("not every peer was acknowledged");
  state.counters["peers"] = kPeers;
}

void BM_SweepTenPeers(benchmark::State& state) {
  Sweep(state, nullptr);
}
void BM_SweepTenPeersWithoutLinger(benchmark::State& state) {
  NoLingerEnv env;
  Sweep(state, &env);
}

}  // namespace

BENCHMARK(BM_SweepTenPeers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SweepTenPeersWithoutLinger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
