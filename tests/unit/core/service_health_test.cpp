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

// Runs body on a thread of its own, as a worker named name.
void AsWorker(const char* name, const std::function<void()>& body) {
  std::thread([&] {
    WorkerProgressScope progress(name);
    body();
  }).join();
}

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
    // The worker stays for the checks: it waits on a flag after its report.
    std::atomic<bool> reported{false}, done{false};
    std::thread worker([&] {
      WorkerProgressScope progress("Probe");
      c.report();
      reported = true;
      while (!done) std::this_thread::yield();
    });
    while (!reported) std::this_thread::yield();
    for (long long at :
         {0LL, 1000LL, step, 3000 + step, 300000 + step, 3600000 + step, 3600000LL * 24 * 365}) {
      for (long long t : {at, at + 1000}) {
        fake.env.SetNow((start + t) / 1000);
        bool late = c.lateFrom >= 0 && t >= c.lateFrom;
        EXPECT_EQ(LateWorkers(fake.env.MonotonicMs()), late ? "Probe" : "") << "at " << t << " ms";
      }
    }
    done = true;
    worker.join();
  }
}

TEST(ServiceHealthTest, LateWorkersAreNamedAndThoseThatEndedAreForgotten) {
  ScopedFakeEnv fake;
  std::atomic<int> registered{0};
  std::atomic<bool> releaseA{false}, releaseB{false};
  std::thread a([&] {
    WorkerProgressScope progress("ConfirmTimeoutThread");
    ExpectProgressWithin(5000);
    registered++;
    while (!releaseA) std::this_thread::yield();
  });
  while (registered < 1) std::this_thread::yield();
  std::thread b([&] {
    WorkerProgressScope progress("WatchdogThread");
    ExpectProgressWithin(0);
    registered++;
    while (!releaseB) std::this_thread::yield();
  });
  while (registered < 2) std::this_thread::yield();
  long long now = fake.env.MonotonicMs();
  EXPECT_EQ(LateWorkers(now), "");
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 1000), "WatchdogThread");
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 6000), "ConfirmTimeoutThread, WatchdogThread");
  releaseA = true;  // leaves while the other one is still there
  a.join();
  EXPECT_EQ(LateWorkers(now + kProgressStepMs + 6000), "WatchdogThread");
  releaseB = true;
  b.join();
  EXPECT_EQ(LateWorkers(now + 1000LL * kProgressStepMs), "");
  // A thread outside the rule reports nothing.
  ExpectProgressWithin(0);
  EXPECT_EQ(LateWorkers(now + 1000LL * kProgressStepMs), "");
  AsWorker("Brief", [] {});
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
