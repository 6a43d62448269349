// The clock and sleeper of the tests: the test sets the time, every sleep returns at once and is
// recorded, so minutes of a worker's pauses run in microseconds and can be checked afterwards.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/sys/env.h"
#include "platform/sys/shutdown.h"

class FakeEnv : public Env {
 public:
  explicit FakeEnv(time_t start = 1781258400) : now(start) {}

  std::atomic<time_t> now;
  std::function<void(int ms)> onSleep;  // called by every sleep (may change the world meanwhile)
  std::atomic<bool> sleepResult{true};  // false: sleeps act as if shutdown had been requested

  time_t Now() override { return now.load(); }
  void SetNow(time_t t) { now = t; }

  // Returns at once: false once shutdown was requested (or sleepResult says so).
  bool Sleep(int ms) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sleptMs_ += ms;
      if (sleeps_.size() < 100000) sleeps_.push_back(ms);
    }
    if (onSleep) onSleep(ms);
    return sleepResult.load() && !IsShutdownRequested();
  }
  // Every pause so far, in order.
  std::vector<int> Sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }
  void ClearSleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.clear();
  }
  long long SleptMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleptMs_;
  }

 private:
  std::mutex mutex_;
  std::vector<int> sleeps_;
  long long sleptMs_ = 0;
};

// Installs a FakeEnv for the lifetime of the object.
class ScopedFakeEnv {
 public:
  explicit ScopedFakeEnv(time_t now = 1781258400) : env(now) { SetEnv(&env); }
  ~ScopedFakeEnv() { SetEnv(nullptr); }
  FakeEnv env;
};
