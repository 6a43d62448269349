// CPipeService on POSIX threads: each Start makes a set of threads with their pipes and stop
// flag; the threads share ownership of that set and of the service's slots through a stand-in
// object, so a thread that Stop has let go outlives the service without touching it.
#include "lib/pipe_service.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace {

// What a service thread is doing, as far as Stop is concerned.
enum ThreadState { kNotStarted, kRunning, kFinishing, kEnded, kLetGo };

}  // namespace

struct PipeServiceLink {
  // Held shared while a console line is handed to owner, exclusively to change who may get one.
  std::shared_mutex mutex;
  CPipeService* owner;
  explicit PipeServiceLink(CPipeService* object) : owner(object) {}
};

struct PipeServiceState {
  std::vector<void*> slots;
  int slotsUsed = 0;
  std::atomic<void*> console{nullptr};
  std::mutex mutex;  // guards run
  std::shared_ptr<PipeServiceRun> run;

  explicit PipeServiceState(int slotCount) : slots(size_t(slotCount), nullptr) {}
  ~PipeServiceState() {
    for (void* slot : slots) free(slot);
  }
};

struct PipeServiceRun {
  int threadCount;
  std::vector<std::unique_ptr<CNamedPipe>> pipes;
  std::unique_ptr<std::atomic<pthread_t>[]> ids;
  std::unique_ptr<std::atomic<int>[]> states;
  std::atomic<int> stop{0};
  std::atomic<int> exited{0};
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<PipeServiceLink> link;  // the object that started this set

  PipeServiceRun(int count, std::shared_ptr<PipeServiceLink> starter)
      : threadCount(count),
        pipes(size_t(count)),
        ids(new std::atomic<pthread_t>[size_t(count)]),
        states(new std::atomic<int>[size_t(count)]),
        link(std::move(starter)) {
    for (int i = 0; i < count; ++i) {
      pipes[size_t(i)] = std::make_unique<CNamedPipe>();
      ids[i] = 0;
      states[i] = kNotStarted;
    }
  }
  void CountExit() {
    std::lock_guard<std::mutex> lock(mutex);
    exited.fetch_add(1);
    changed.notify_all();
  }
  int StillRunning() const {
    for (int i = 0; i < threadCount; ++i) {
      int s = states[i].load();
      if (s == kRunning || s == kFinishing) return 1;
    }
    return 0;
  }
  int IndexOf(pthread_t self) const {
    for (int i = 0; i < threadCount; ++i) {
      pthread_t id = ids[i].load();
      if (id != 0 && pthread_equal(id, self)) return i;
    }
    return -1;
  }
};

namespace {

struct ThreadStart {
  std::shared_ptr<CPipeService> standIn;
  int index;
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
  m_state = std::make_shared<PipeServiceState>(m_nSlots);
  m_link = std::make_shared<PipeServiceLink>(this);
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

void CPipeService::CopyFrom(const CPipeService& other) {
  memcpy(m_szPipeName, other.m_szPipeName, sizeof m_szPipeName);
  m_nThreads = other.m_nThreads;
  m_pRoutine = other.m_pRoutine;
  m_nSlots = other.m_nSlots;
  m_state = other.m_state;
  m_run = other.m_run;
}

CPipeService::CPipeService(const CPipeService& other)
    : m_link(std::make_shared<PipeServiceLink>(this)) {
  CopyFrom(other);
}

CPipeService::CPipeService(const CPipeService& service, std::shared_ptr<PipeServiceRun> run) {
  CopyFrom(service);
  m_run = std::move(run);
}

CPipeService& CPipeService::operator=(const CPipeService& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CPipeService::~CPipeService() {
  if (m_link) {
    std::unique_lock<std::shared_mutex> lock(m_link->mutex);
    m_link->owner = nullptr;
  }
}

std::shared_ptr<PipeServiceRun> CPipeService::Run() const {
  if (m_run) return m_run;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->run;
}

void** CPipeService::Slots() {
  return m_state->slots.data();
}

int& CPipeService::SlotsUsed() {
  return m_state->slotsUsed;
}

void CPipeService::SetConsole(void* console) {
  m_state->console = console;
}

void* CPipeService::Console() const {
  return m_state->console.load();
}

int CPipeService::StopRequested() const {
  std::shared_ptr<PipeServiceRun> run = Run();
  return run ? run->stop.load() : 0;
}

int CPipeService::ExitedCount() const {
  std::shared_ptr<PipeServiceRun> run = Run();
  return run ? run->exited.load() : 0;
}

void CPipeService::NewConsoleLine(const char* line) {
  if (!m_run) return;  // the service itself: nothing unless a subclass shows the line
  // A stand-in hands the line to the object that started its threads, while that object
  // exists and the calling thread has not been let go.
  PipeServiceLink* link = m_run->link.get();
  std::shared_lock<std::shared_mutex> lock(link->mutex);
  int index = m_run->IndexOf(pthread_self());
  if (link->owner == nullptr || (index >= 0 && m_run->states[index].load() == kLetGo)) return;
  link->owner->NewConsoleLine(line);
}

void* CPipeService::ThreadMain(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  CPipeService* service = start->standIn.get();
  PipeServiceRun* run = service->m_run.get();
  int index = start->index;
  run->ids[index] = pthread_self();
  service->NewConsoleLine("boot...");
  CNamedPipe* pipe = service->Pipe();
  if (pipe == nullptr || service->m_szPipeName[0] == '\0' ||
      !pipe->InitServer(service->m_szPipeName)) {
    service->NewConsoleLine("InitServer failed !");
  } else {
    service->NewConsoleLine("InitServer OK.");
    while (!run->stop.load()) service->m_pRoutine(service);
  }
  // A thread that Stop has let go ends here without a further line.
  int expected = kRunning;
  if (!run->states[index].compare_exchange_strong(expected, kFinishing)) {
    run->ids[index] = 0;
    run->states[index] = kEnded;
    return nullptr;
  }
  service->NewConsoleLine("Exit.");
  // An ended thread's identifier may be given to a new thread: it no longer stands for this one.
  run->ids[index] = 0;
  run->states[index] = kEnded;
  run->CountExit();
  return reinterpret_cast<void*>(static_cast<intptr_t>(run->exited.load()));
}

int CPipeService::Start() {
  if (m_pRoutine == nullptr || m_run) return 1;
  std::shared_ptr<PipeServiceRun> run;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->run && m_state->run->StillRunning()) return 1;  // a started set still runs
    run = std::make_shared<PipeServiceRun>(m_nThreads, m_link);
    m_state->run = run;
  }
  std::shared_ptr<CPipeService> standIn(new CPipeService(*this, run));
  for (int i = 0; i < m_nThreads; ++i) {
    run->states[i] = kRunning;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Threads run detached: Stop counts their ends itself, and none has to be joined.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ThreadStart* start = new ThreadStart{standIn, i};
    pthread_t handle;
    // The thread records its own identifier as its first act (and clears it at its end), so
    // that it can look itself up at once and an ended thread's identifier is never taken for
    // another thread's.
    if (pthread_create(&handle, &attributes, &CPipeService::ThreadMain, start) != 0) {
      // A thread that could not be made counts as ended, so that Stop can still succeed.
      delete start;
      run->states[i] = kEnded;
      run->CountExit();
    }
    pthread_attr_destroy(&attributes);
  }
  return 1;
}

int CPipeService::Stop(int milliseconds, int terminate) {
  std::shared_ptr<PipeServiceRun> run = Run();
  if (!run) return 1;  // no thread was ever started, so none runs
  const int all = run->threadCount;
  {
    std::unique_lock<std::mutex> lock(run->mutex);
    run->stop = 1;
    run->changed.notify_all();
    int checks = milliseconds < 0 ? 0 : milliseconds / 100;
    run->changed.wait_for(lock, std::chrono::milliseconds(checks * 100LL),
                          [&] { return run->exited.load() >= all; });
  }
  if (run->exited.load() >= all) return 1;
  if (!terminate) return 0;
  {
    // No console line is on its way to the service while threads are let go, and none goes
    // after: the service may be gone as soon as this returns.
    std::unique_lock<std::shared_mutex> quiet(run->link->mutex);
    for (int i = 0; i < all; ++i) {
      int expected = kRunning;
      if (run->states[i].compare_exchange_strong(expected, kLetGo)) run->CountExit();
    }
  }
  // Threads caught while writing their last line end on their own in a moment.
  std::unique_lock<std::mutex> lock(run->mutex);
  run->changed.wait_for(lock, std::chrono::milliseconds(1000),
                        [&] { return run->exited.load() >= all; });
  return run->exited.load() == all ? 1 : 0;
}

// Sleeps, waking early when the threads' stop flag is set. Returns 0 when it is.
int CPipeService::SleepUnlessStopped(PipeServiceRun* run, int milliseconds) {
  std::unique_lock<std::mutex> lock(run->mutex);
  run->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                        [&] { return run->stop.load() != 0; });
  return run->stop.load() ? 0 : 1;
}

int CPipeService::WaitForConn() {
  std::shared_ptr<PipeServiceRun> run = Run();
  CNamedPipe* pipe = Pipe();
  if (!run || pipe == nullptr) return 0;
  for (;;) {
    if (pipe->Connect(m_nThreads, 0)) return 1;
    if (run->stop.load()) {
      pipe->Disconnect();
      return 0;
    }
    SleepUnlessStopped(run.get(), m_nThreads * 100);
  }
}

void CPipeService::WaitForDisconn(int milliseconds) {
  std::shared_ptr<PipeServiceRun> run = Run();
  CNamedPipe* pipe = Pipe();
  if (!run || pipe == nullptr) return;
  for (int step = 0; step < milliseconds / 100; ++step) {
    if (!pipe->IsConnected()) return;
    if (run->stop.load()) {
      pipe->Disconnect();
      return;
    }
    SleepUnlessStopped(run.get(), 100);
  }
}

int CPipeService::GetId() {
  std::shared_ptr<PipeServiceRun> run = Run();
  return run ? run->IndexOf(pthread_self()) : -1;
}

CNamedPipe* CPipeService::Pipe() {
  std::shared_ptr<PipeServiceRun> run = Run();
  if (!run) return nullptr;
  int index = run->IndexOf(pthread_self());
  return index < 0 ? nullptr : run->pipes[size_t(index)].get();
}
