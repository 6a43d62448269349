// The keep-alive rule: a worker is late only once the bound it gave for its step has passed;
// a worker waiting for work has no bound; workers that ended are not counted; the request port's
// listening state.
#include "core/service_health.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/fake_env.h"

namespace {

// A worker thread under the rule as name: it makes its report and stays until Leave().
class ParkedWorker {
 public:
  ParkedWorker(const char* name, const std::function<void()>& report)
      : thread_([this, name, report] {
          WorkerProgressScope progress(name);
          report();
          reported_ = true;
          while (!leave_) std::this_thread::yield();
        }) {
    while (!reported_) std::this_thread::yield();
  }
  ~ParkedWorker() { Leave(); }
  void Leave() {
    leave_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> reported_{false}, leave_{false};
  std::thread thread_;
};

TEST(ServiceHealthTest, WorkerIsLateOnlyOnceTheBoundOfItsStepHasPassed) {
  ScopedFakeEnv fake;
  const long long start = fake.env.MonotonicMs();
  const long long step = kProgressStepMs;
  struct Case {
    const char* what;
    std::function<void()> report;  // what the worker says last
    long long lateFrom;            // ms after start from which it is late; -1: never
  } cases[] = {
      {"a new worker has one step", [] {}, step + 1},
      {"a 3 s pause", [] { ExpectProgressWithin(3000); }, 3000 + step + 1},
      {"the hour of the accept wait", [] { ExpectProgressWithin(3600000); }, 3600000 + step + 1},
      {"the 300 s read of a request", [] { ExpectProgressWithin(300000); }, 300000 + step + 1},
      {"a step that waits for nothing", [] { ExpectProgressWithin(0); }, step + 1},
      {"a negative wait is none", [] { ExpectProgressWithin(-5000); }, step + 1},
      {"waiting for a client", [] { AwaitingWork(); }, -1},
      {"an endless wait does not overflow", [] { ExpectProgressWithin(1LL << 62); }, -1},
      {"a bound given after waiting for work",
       [] {
         AwaitingWork();
         ExpectProgressWithin(1000);
       },
       1000 + step + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.env.SetNow(start / 1000);
    ParkedWorker worker("Probe", c.report);
    for (long long at :
         {0LL, 1000LL, step, 3000 + step, 300000 + step, 3600000 + step, 3600000LL * 24 * 365}) {
      for (long long t : {at, at + 1000}) {
        fake.env.SetNow((start + t) / 1000);
        bool late = c.lateFrom >= 0 && t >= c.lateFrom;
        EXPECT_EQ(LateWorkers(fake.env.MonotonicMs()), late ? "Probe" : "") << "at " << t << " ms";
      }
    }
  }
}

TEST(ServiceHealthTest, LateWorkersAreNamedAndThoseThatEndedAreForgotten) {
  ScopedFakeEnv fake;
  ParkedWorker a("ConfirmTimeoutThread", [] { ExpectProgressWithin(5000); });
  ParkedWorker b("WatchdogThread", [] { ExpectProgressWithin(0); });
  long long now = fake.env.MonotonicMs();
  EXPECT_EQ(LateWorkers(now), "");
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 1000), "WatchdogThread");
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 6000), "ConfirmTimeoutThread, WatchdogThread");
  a.Leave();  // while the other one stays
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 6000), "WatchdogThread");
  b.Leave();
  EXPECT_EQ(LateWorkers(now + 1000LL * kProgressStepMs), "");
  // A thread outside the rule reports nothing.
  ExpectProgressWithin(0);
  EXPECT_EQ(LateWorkers(now + 1000LL * kProgressStepMs), "");
  ParkedWorker("Brief", [] {}).Leave();
  EXPECT_EQ(LateWorkers(now + 1000LL * kProgressStepMs), "");
}

TEST(ServiceHealthTest, RequestPortListeningIsWhatTheServerLastReported) {
  EXPECT_EQ(RequestPortListening(), 0);
  ReportRequestPortListening(4010);
  EXPECT_EQ(RequestPortListening(), 4010);
  ReportRequestPortListening(0);
  EXPECT_EQ(RequestPortListening(), 0);
}

}  // namespace
