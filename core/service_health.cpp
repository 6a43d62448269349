// The workers' deadlines and the request port's listening state, for the service manager's
// readiness and keep-alive messages.
#include "core/service_health.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "platform/sys/env.h"

namespace {
// Worker threads of the controller (six) and of the request server's pool (sixteen), with room.
constexpr int kSlots = 64;
constexpr long long kNoDeadline = LLONG_MAX;

struct Slot {
  std::atomic<const char*> name{nullptr};  // nullptr: free
  std::atomic<long long> deadline{kNoDeadline};
};

Slot g_slots[kSlots];
std::mutex g_slotsMutex;  // taking and freeing slots
thread_local int t_slot = -1;
std::atomic<int> g_listeningPort{0};

void SetDeadline(long long deadline) {
  if (t_slot >= 0) g_slots[t_slot].deadline.store(deadline);
}
}  // namespace

WorkerProgressScope::WorkerProgressScope(const char* name) : slot_(-1) {
  {
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (int i = 0; i < kSlots && slot_ < 0; ++i) {
      if (g_slots[i].name.load() != nullptr) continue;
      g_slots[i].deadline.store(GetEnv()->MonotonicMs() + kProgressStepMs);
      g_slots[i].name.store(name);
      slot_ = i;
    }
  }
  t_slot = slot_;  // a full table leaves the thread outside the rule
}

WorkerProgressScope::~WorkerProgressScope() {
  t_slot = -1;
  if (slot_ < 0) return;
  std::lock_guard<std::mutex> lock(g_slotsMutex);
  g_slots[slot_].deadline.store(kNoDeadline);
  g_slots[slot_].name.store(nullptr);
}

void ExpectProgressWithin(long long waitMs) {
  if (t_slot < 0) return;
  constexpr long long kLongestWaitMs = 1LL << 50;  // some 35,000 years: no overflow
  waitMs = std::clamp(waitMs, 0LL, kLongestWaitMs);
  SetDeadline(GetEnv()->MonotonicMs() + waitMs + kProgressStepMs);
}

void AwaitingWork() {
  SetDeadline(kNoDeadline);
}

std::string LateWorkers(long long nowMs) {
  std::string late;
  std::lock_guard<std::mutex> lock(g_slotsMutex);
  for (const Slot& slot : g_slots) {
    const char* name = slot.name.load();
    if (!name || slot.deadline.load() >= nowMs) continue;
    if (!late.empty()) late += ", ";
    late += name;
  }
  return late;
}

void ReportRequestPortListening(int port) {
  g_listeningPort.store(port);
}

int RequestPortListening() {
  return g_listeningPort.load();
}
