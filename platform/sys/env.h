// The clock and sleeper every worker loop takes its time from. Tests hand in a fake one,
// so that minutes of behaviour run in milliseconds.
#pragma once

#include <ctime>

class Env {
 public:
  virtual ~Env() = default;
  // Calendar time in whole seconds since 1 January 1970.
  virtual time_t Now() = 0;
  // Breaks t down into local time (the process's time zone).
  virtual void LocalTime(time_t t, struct tm* out);
  // Pauses ms milliseconds; returns early (false) when shutdown has been requested.
  virtual bool Sleep(int ms) = 0;
};

// The real clock and a sleep that shutdown cuts short.
class RealEnv : public Env {
 public:
  time_t Now() override;
  bool Sleep(int ms) override;
};

// The process-wide environment: RealEnv unless a test installed another one.
Env* GetEnv();
// Installs env (nullptr: back to the real one). Call before any thread uses GetEnv().
void SetEnv(Env* env);
