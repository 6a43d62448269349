// CPipeService on POSIX threads: a shared state block (pipes, slots, thread table, stop flag,
// exited count) outlives the service for as long as a thread still runs.
#include "lib/pipe_service.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What a service thread is doing, as far as Stop is concerned.
enum ThreadState { kNotStarted, kRunning, kFinishing, kEnded, kLetGo };

}  // namespace

struct PipeServiceState {
  std::vector<CNamedPipe*> pipes;
  std::vector<void*> slots;
  std::vector<pthread_t> handles;
  std::unique_ptr<std::atomic<pthread_t>[]> ids;
  std::unique_ptr<std::atomic<int>[]> states;
  std::atomic<int> stop{0};
  std::atomic<int> exited{0};
  std::mutex mutex;
  std::condition_variable changed;

  PipeServiceState(int threadCount, int slotCount)
      : pipes(threadCount, nullptr),
        slots(slotCount, nullptr),
        handles(threadCount),
        ids(new std::atomic<pthread_t>[threadCount]),
        states(new std::atomic<int>[threadCount]) {
    for (int i = 0; i < threadCount; ++i) {
      ids[i] = 0;
      states[i] = kNotStarted;
    }
  }
  ~PipeServiceState() {
    for (CNamedPipe* pipe : pipes) delete pipe;
    for (void* slot : slots) free(slot);
  }
  void CountExit() {
    std::lock_guard<std::mutex> lock(mutex);
    exited.fetch_add(1);
    changed.notify_all();
  }
};

namespace {

struct ThreadStart {
  std::shared_ptr<PipeServiceState> state;
  CPipeService* service;
  PipeServiceRoutine routine;
  int index;
  char name[128];
};

}  // namespace

void CPipeService::Init(const char* name, int threadCount, PipeServiceRoutine routine,
                        int slotCount) {
  m_szPipeName[0] = '\0';
  if (name != nullptr && strlen(name) < sizeof m_szPipeName) {
    strcpy(m_szPipeName, name);
  }
  m_nThreads = threadCount < 0 ? 0 : threadCount;
  m_pRoutine = routine;
  m_nSlots = slotCount < 0 ? 0 : slotCount;
  m_nSlotsUsed = 0;
  m_pConsole = nullptr;
  m_state = std::make_shared<PipeServiceState>(m_nThreads, m_nSlots);
}

CPipeService::CPipeService(const char* name, int threadCount, PipeServiceRoutine routine,
                           int slotCount) {
  Init(name, threadCount, routine, slotCount);
}

CPipeService::CPipeService(const char* name, int threadCount, void* routine, int slotCount) {
  Init(name, threadCount, reinterpret_cast<PipeServiceRoutine>(routine), slotCount);
}

CPipeService::CPipeService(const char* name, int threadCount, std::nullptr_t, int slotCount) {
  Init(name, threadCount, nullptr, slotCount);
}

CPipeService::CPipeService(const CPipeService& other)
    : m_nThreads(other.m_nThreads),
      m_pRoutine(other.m_pRoutine),
      m_nSlots(other.m_nSlots),
      m_nSlotsUsed(other.m_nSlotsUsed),
      m_pConsole(other.m_pConsole),
      m_state(other.m_state) {
  memcpy(m_szPipeName, other.m_szPipeName, sizeof m_szPipeName);
}

CPipeService& CPipeService::operator=(const CPipeService& other) {
  if (this == &other) return *this;
  memcpy(m_szPipeName, other.m_szPipeName, sizeof m_szPipeName);
  m_nThreads = other.m_nThreads;
  m_pRoutine = other.m_pRoutine;
  m_nSlots = other.m_nSlots;
  m_nSlotsUsed = other.m_nSlotsUsed;
  m_pConsole = other.m_pConsole;
  m_state = other.m_state;
  return *this;
}

CPipeService::~CPipeService() = default;

void** CPipeService::Slots() {
  return m_state->slots.data();
}

int CPipeService::StopRequested() const {
  return m_state->stop.load();
}

int CPipeService::ExitedCount() const {
  return m_state->exited.load();
}

void CPipeService::NewConsoleLine(const char*) {}

void* CPipeService::ThreadMain(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  PipeServiceState* state = start->state.get();
  CPipeService* service = start->service;
  int index = start->index;
  state->ids[index] = pthread_self();
  service->NewConsoleLine("boot...");
  CNamedPipe* pipe = service->Pipe();
  if (pipe == nullptr || start->name[0] == '\0' || !pipe->InitServer(start->name)) {
    service->NewConsoleLine("InitServer failed !");
  } else {
    service->NewConsoleLine("InitServer OK.");
    while (!state->stop.load()) start->routine(service);
  }
  // A thread that Stop has let go ends here without touching the service, which may be gone.
  int expected = kRunning;
  if (!state->states[index].compare_exchange_strong(expected, kFinishing)) {
    state->ids[index] = 0;
    state->states[index] = kEnded;
    return nullptr;
  }
  service->NewConsoleLine("Exit.");
  // An ended thread's identifier may be given to a new thread: it no longer stands for this one.
  state->ids[index] = 0;
  state->states[index] = kEnded;
  state->CountExit();
  return reinterpret_cast<void*>(static_cast<intptr_t>(state->exited.load()));
}

int CPipeService::Start() {
  if (m_pRoutine == nullptr) return 1;
  PipeServiceState* state = m_state.get();
  for (int i = 0; i < m_nThreads; ++i) {
    int s = state->states[i].load();
    if (s == kRunning || s == kFinishing || s == kLetGo) return 1;  // a started set still runs
  }
  state->stop = 0;
  state->exited = 0;
  for (int i = 0; i < m_nThreads; ++i) {
    delete state->pipes[i];
    state->pipes[i] = new CNamedPipe();
    state->ids[i] = 0;
    state->states[i] = kRunning;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Threads run detached: Stop counts their ends itself, and none has to be joined.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ThreadStart* start = new ThreadStart{m_state, this, m_pRoutine, i, {}};
    memcpy(start->name, m_szPipeName, sizeof start->name);
    pthread_t handle;
    // The thread records its own identifier as its first act (and clears it at its end), so
    // that it can look itself up at once and an ended thread's identifier is never taken for
    // another thread's.
    if (pthread_create(&handle, &attributes, &CPipeService::ThreadMain, start) == 0) {
      state->handles[i] = handle;
    } else {
      // A thread that could not be made counts as ended, so that Stop can still succeed.
      delete start;
      state->states[i] = kEnded;
      state->CountExit();
    }
    pthread_attr_destroy(&attributes);
  }
  return 1;
}

int CPipeService::Stop(int milliseconds, int terminate) {
  PipeServiceState* state = m_state.get();
  int all = m_nThreads;
  int started = 0;
  for (int i = 0; i < all; ++i) started |= state->states[i].load() != kNotStarted;
  if (!started) return 1;  // no thread was ever started, so none runs
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->stop = 1;
    state->changed.notify_all();
    int checks = milliseconds < 0 ? 0 : milliseconds / 100;
    state->changed.wait_for(lock, std::chrono::milliseconds(checks * 100LL),
                            [&] { return state->exited.load() >= all; });
  }
  if (state->exited.load() >= all) return 1;
  if (!terminate) return state->exited.load() == all ? 1 : 0;
  for (int i = 0; i < all; ++i) {
    int expected = kRunning;
    if (state->states[i].compare_exchange_strong(expected, kLetGo)) state->CountExit();
  }
  // Threads caught while writing their last line end on their own in a moment.
  std::unique_lock<std::mutex> lock(state->mutex);
  state->changed.wait_for(lock, std::chrono::milliseconds(1000),
                          [&] { return state->exited.load() >= all; });
  return state->exited.load() == all ? 1 : 0;
}

// Sleeps, waking early when the service stops. Returns 0 when it has stopped.
int CPipeService::SleepUnlessStopped(int milliseconds) {
  PipeServiceState* state = m_state.get();
  std::unique_lock<std::mutex> lock(state->mutex);
  state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return state->stop.load() != 0; });
  return state->stop.load() ? 0 : 1;
}

int CPipeService::WaitForConn() {
  CNamedPipe* pipe = Pipe();
  if (pipe == nullptr) return 0;
  for (;;) {
    if (pipe->Connect(m_nThreads, 0)) return 1;
    if (m_state->stop.load()) {
      pipe->Disconnect();
      return 0;
    }
    SleepUnlessStopped(m_nThreads * 100);
  }
}

void CPipeService::WaitForDisconn(int milliseconds) {
  CNamedPipe* pipe = Pipe();
  if (pipe == nullptr) return;
  for (int step = 0; step < milliseconds / 100; ++step) {
    if (!pipe->IsConnected()) return;
    if (m_state->stop.load()) {
      pipe->Disconnect();
      return;
    }
    SleepUnlessStopped(100);
  }
}

int CPipeService::GetId() {
  pthread_t self = pthread_self();
  for (int i = 0; i < m_nThreads; ++i) {
    pthread_t id = m_state->ids[i].load();
    if (id != 0 && pthread_equal(id, self)) return i;
  }
  return -1;
}

CNamedPipe* CPipeService::Pipe() {
  int index = GetId();
  return index < 0 ? nullptr : m_state->pipes[index];
}
