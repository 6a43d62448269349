// Readiness, keep-alive, reload and stop messages of the controller to the service manager.
#include "app/service_notifications.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "core/event_log.h"
#include "core/service_health.h"
#include "platform/sys/env.h"
#include "platform/sys/service_manager.h"

namespace {
// How often the port is looked at until it listens.
constexpr int kReadinessPollMs = 50;

// Set once READY=1 has gone out. NotifyReloadDone reads it, so a reload before readiness sends no
// READY=1.
std::atomic<bool> g_ready{false};
// exchange makes only a change of state write a log line: one when keep-alives stop and one when
// they resume.
std::atomic<bool> g_withheld{false};
std::thread g_thread;  // started and ended by the controller's start and stop only
}  // namespace

bool ReadinessPass() {
  if (g_ready.load()) return true;
  int port = RequestPortListening();
  // A port of 0 or less means nothing listens yet; the loop asks again after at most 50 ms.
  if (port <= 0) return false;
  char state[96];
  snprintf(state, sizeof state, "READY=1\nSTATUS=Listening on port %d", port);
  NotifyServiceManager(state);
  g_ready = true;
  return true;
}

bool KeepAlivePass() {
  std::string late = LateWorkers(GetEnv()->MonotonicMs());
  if (late.empty()) {
    if (g_withheld.exchange(false))
      WriteLog("Every worker makes progress again: keep-alive resumed", 0, "");
    NotifyServiceManager("WATCHDOG=1");
    return true;
  }
  if (!g_withheld.exchange(true))
    WriteLogF(0, "", "No progress from %s: keep-alive to the service manager withheld",
              late.c_str());
  return false;
}

void ServiceNotificationLoop(long long keepAliveMs) {
  Env* env = GetEnv();
  long long nextKeepAlive = env->MonotonicMs();
  for (;;) {
    bool ready = ReadinessPass();
    long long now = env->MonotonicMs();
    if (keepAliveMs > 0 && now >= nextKeepAlive) {
      KeepAlivePass();
      // Keep-alives go at half the interval, at least 1 ms apart: a watchdog of 30000 ms gives one
      // every 15000 ms.
      nextKeepAlive = now + std::max(keepAliveMs / 2, 1LL);
    }
    // Without a watchdog, nothing is left to do once readiness is sent, so the thread ends.
    if (ready && keepAliveMs <= 0) return;
    long long wait = keepAliveMs > 0 ? nextKeepAlive - now : kReadinessPollMs;
    if (!ready) wait = std::min<long long>(wait, kReadinessPollMs);
    // The wait is held between 1 ms and one hour; a false from Sleep ends the thread.
    if (!env->Sleep(static_cast<int>(std::clamp(wait, 1LL, 3600000LL)))) return;
  }
}

void StartServiceNotifications() {
  if (!HasServiceManager() || g_thread.joinable()) return;
  // Microseconds are rounded up to milliseconds: 1500 gives 2, and 0 stays 0, which turns
  // keep-alives off.
  long long keepAliveMs = (ServiceWatchdogUsec() + 999) / 1000;
  g_thread = std::thread(ServiceNotificationLoop, keepAliveMs);
}

void NotifyServiceStopping() {
  NotifyServiceManager("STOPPING=1");
}

void EndServiceNotifications() {
  if (g_thread.joinable()) g_thread.join();
}

void NotifyReloadStarting() {
  char state[64];
  snprintf(state, sizeof state, "RELOADING=1\nMONOTONIC_USEC=%lld", MonotonicUsec());
  NotifyServiceManager(state);
}

void NotifyReloadDone() {
  if (g_ready.load()) NotifyServiceManager("READY=1");
}
