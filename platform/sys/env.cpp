// The real clock and sleeper, and the process-wide choice between it and a test's fake.
#include "platform/sys/env.h"

#include <atomic>

#include "platform/sys/shutdown.h"

void Env::LocalTime(time_t t, struct tm* out) { localtime_r(&t, out); }

time_t RealEnv::Now() { return time(nullptr); }

bool RealEnv::Sleep(int ms) { return !WaitForShutdown(ms); }

namespace {
RealEnv g_realEnv;
std::atomic<Env*> g_env{&g_realEnv};
}  // namespace

Env* GetEnv() { return g_env.load(); }

void SetEnv(Env* env) { g_env.store(env ? env : &g_realEnv); }
