// The controller's counters: one relaxed atomic each, read for the status document.
#include "core/controller_counters.h"

#include <atomic>

namespace {
// One counter per ControllerCounter value, indexed by it and zero at start; relaxed ordering is
// enough because each counter is read on its own and publishes no other data.
std::atomic<uint64_t> g_counters[CNT_COUNT];
std::atomic<int64_t> g_startTime{0};

// Names stand in enum order, so CounterName(CNT_MASTER_FILES) gives "master_files".
constexpr const char* kCounterNames[CNT_COUNT] = {
    "watchdog_requests",   "startalarm_requests", "alarm_questions", "alarm_reports",
    "connections_refused", "connections_failed",  "master_files",    "outcomes_succeeded",
    "outcomes_failed",     "outcomes_given_up",   "watchdog_sweeps", "starter_runs",
    "starter_failures",
};
}  // namespace

void CountEvent(ControllerCounter c) {
  g_counters[c].fetch_add(1, std::memory_order_relaxed);
}

uint64_t CounterValue(ControllerCounter c) {
  return g_counters[c].load(std::memory_order_relaxed);
}

const char* CounterName(ControllerCounter c) {
  return kCounterNames[c];
}

// An atomic store and load, so start-up may set the time while other threads read it.
void SetControllerStartTime(int64_t t) {
  g_startTime = t;
}

int64_t ControllerStartTime() {
  return g_startTime;
}

void ResetCountersForTesting() {
  for (auto& c : g_counters) c = 0;
}
