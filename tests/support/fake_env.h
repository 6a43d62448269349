// A clock and sleeper for tests: time stands still until a sleep or the test moves it.
#pragma once

#include <atomic>
#include <ctime>

#include "platform/sys/env.h"

class FakeEnv : public Env {
 public:
  explicit FakeEnv(time_t start = 1780000000) : now_(start) {}
  time_t Now() override { return now_.load(); }
  void LocalTime(time_t t, struct tm* out) override { localtime_r(&t, out); }
  // Moves the clock by the requested pause (whole seconds carried forward) and returns at once.
  bool Sleep(int ms) override {
    sleptMs_ += ms;
    long long pending = pendingMs_.exchange(0) + ms;
    now_ += pending / 1000;
    pendingMs_ += pending % 1000;
    return true;
  }
  void Set(time_t t) { now_ = t; }
  void Advance(time_t seconds) { now_ += seconds; }
  long long SleptMs() const { return sleptMs_.load(); }

 private:
  std::atomic<time_t> now_;
  std::atomic<long long> sleptMs_{0};
  std::atomic<long long> pendingMs_{0};
};

// Installs a FakeEnv for the life of a test.
class ScopedFakeEnv {
 public:
  explicit ScopedFakeEnv(FakeEnv* env) { SetEnv(env); }
  ~ScopedFakeEnv() { SetEnv(nullptr); }
};
