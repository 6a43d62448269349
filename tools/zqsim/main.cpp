// zqsim's main loop: starts a master alarm every --interval seconds (and now and then a slave
// alarm or a question about an unknown alarm), each played in its own thread, until done.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <list>
#include <memory>
#include <random>
#include <thread>

#include "tools/zqsim/zqsim.h"

namespace {

struct Tally {
  std::atomic<int> asExpected{0}, otherAnswer{0}, unfinished{0};
  void Count(int result) { (result == 0 ? asExpected : result > 0 ? otherAnswer : unfinished)++; }
};

// One play running in its own thread; done is set when it has ended.
struct Play {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

void OnStopSignal(int) {
  g_simRunning = false;
}

template <typename Fn>
void StartPlay(std::list<Play>* plays, Fn fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  plays->push_back(Play{std::thread([fn, done] {
                          fn();
                          *done = true;
                        }),
                        done});
}

void ReapFinished(std::list<Play>* plays) {
  for (auto it = plays->begin(); it != plays->end();) {
    if (*it->done) {
      it->thread.join();
      it = plays->erase(it);
    } else {
      ++it;
    }
  }
}

// The first three alarms show each outcome once, so a demo shows all of them within a minute;
// the one without a result table, which takes longest to settle, comes second.
SimOutcome PickOutcome(int cycle, std::mt19937* rng) {
  static const SimOutcome kFirst[] = {SIM_SUCCESS, SIM_NO_DATABASE, SIM_FAILURE};
  if (cycle < 3) return kFirst[cycle];
  int r = int((*rng)() % 10);
  return r < 5 ? SIM_SUCCESS : r < 8 ? SIM_FAILURE : SIM_NO_DATABASE;
}

}  // namespace

int main(int argc, char** argv) {
  SimOptions opts;
  int parsed = SimParseOptions(argc, argv, &opts);
  if (parsed != 0) return parsed > 0 ? 0 : 2;

  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  unsigned seed = opts.seed ? opts.seed : unsigned(time(nullptr));
  std::mt19937 rng(seed);
  SimLog("playing the alarm server against %s:%d: a master alarm every %d s, %s (seed %u)",
         opts.host, opts.port, opts.intervalSec,
         opts.count ? "until the count is reached" : "until stopped", seed);

  SimSleep(opts.startDelaySec * 1000);
  Tally masters, slaves, unknowns;
  std::list<Play> plays;
  for (int cycle = 0; g_simRunning && (opts.count == 0 || cycle < opts.count); ++cycle) {
    int key = opts.firstKey + cycle % 5000;
    SimOutcome outcome = PickOutcome(cycle, &rng);
    StartPlay(&plays, [&opts, &masters, key, outcome] {
      masters.Count(SimPlayMasterAlarm(opts, key, outcome));
    });
    if (cycle == 1 || (cycle > 3 && rng() % 4 == 0)) {
      int slaveKey = 8000 + cycle % 1000, finalStatus = rng() % 2 ? 11 : 13;
      StartPlay(&plays, [&opts, &slaves, slaveKey, finalStatus] {
        if (SimSleep(2000) == 0) slaves.Count(SimPlaySlaveAlarm(opts, slaveKey, finalStatus));
      });
    }
    if (cycle == 2 || (cycle > 3 && rng() % 5 == 0)) {
      int unknownKey = 9000 + int(rng() % 900);
      StartPlay(&plays, [&opts, &unknowns, unknownKey] {
        if (SimSleep(5000) == 0) unknowns.Count(SimAskUnknownAlarm(opts, unknownKey));
      });
    }
    ReapFinished(&plays);
    if (opts.count != 0 && cycle + 1 >= opts.count) break;
    SimSleep(opts.intervalSec * 1000);
  }
  for (auto& play : plays) play.thread.join();

  SimLog(
      "done: %d master alarms as expected, %d answered otherwise, %d unfinished; "
      "%d slave alarms; %d unknown alarms answered NR, %d otherwise",
      masters.asExpected.load(), masters.otherAnswer.load(), masters.unfinished.load(),
      slaves.asExpected.load(), unknowns.asExpected.load(),
      unknowns.otherAnswer.load() + unknowns.unfinished.load());
  if (!g_simRunning) return 0;
  return masters.otherAnswer + masters.unfinished + unknowns.otherAnswer + unknowns.unfinished ? 1
                                                                                               : 0;
}
