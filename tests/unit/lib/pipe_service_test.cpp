// Tests of CPipeService with real service threads and real client pipe ends: three clients
// served at once, the fourth busy, both forms of Stop, thread lookup and the console lines.
#include "lib/pipe_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/lib/lib_test_support.h"

namespace {

using Clock = TestClock;

// Keeps every console line with the index of the thread that wrote it.
class RecordingService : public CPipeService {
 public:
  using CPipeService::CPipeService;
  void NewConsoleLine(const char* line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_[GetId()].push_back(line);
  }
  std::map<int, std::vector<std::string>> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::map<int, std::vector<std::string>> lines_;
};

// Serves one client at a time: answers its first string with the thread's index and the
// string, then waits for the client to leave.
void EchoRoutine(CPipeService* service) {
  if (!service->WaitForConn()) return;
  CNamedPipe* pipe = service->Pipe();
  char text[64];
  if (pipe->ReadString(text, nullptr, 50) == 1) {
    char reply[96];
    snprintf(reply, sizeof reply, "%d:%s", service->GetId(), text);
    pipe->WriteString(reply);
  }
  service->WaitForDisconn(5000);
  pipe->Disconnect();
}

std::atomic<int> g_release{0};
std::atomic<int> g_inRoutine{0};
std::atomic<int> g_heartbeat{0};

// Does not return until the test releases it.
void StuckRoutine(CPipeService*) {
  g_inRoutine.fetch_add(1);
  while (!g_release.load()) {
    g_heartbeat.fetch_add(1);
    usleep(5 * 1000);
  }
  g_inRoutine.fetch_sub(1);
}

std::atomic<int> g_pipeSeen{0};

void LookupRoutine(CPipeService* service) {
  int id = service->GetId();
  if (id >= 0 && id < service->ThreadCount() && service->Pipe() != nullptr &&
      strcmp(service->Pipe()->PipeName(), service->PipeName()) == 0) {
    g_pipeSeen.fetch_or(1 << id);
  }
  usleep(10 * 1000);
}

class PipeServiceTest : public PipeRootTest {
 protected:
  void SetUp() override {
    PipeRootTest::SetUp();
    g_release = 0;
    g_inRoutine = 0;
  }
  // Connects a client, trying for a while since the service threads make their instances
  // on their own schedule.
  static int ConnectSoon(CNamedPipe* client, const char* name) {
    if (!client->InitClient(nullptr, name)) return 0;
    for (int i = 0; i < 250; ++i) {
      if (client->Connect(3, 0)) return 1;
      usleep(20 * 1000);
    }
    return 0;
  }
  static void ExpectConsoleLines(RecordingService* service, int threads) {
    auto lines = service->Lines();
    EXPECT_EQ(lines.count(-1), 0u) << "every line comes from a service thread";
    for (int id = 0; id < threads; ++id) {
      EXPECT_EQ(lines[id], (std::vector<std::string>{"boot...", "InitServer OK.", "Exit."}))
          << "thread " << id;
    }
  }
};

TEST_F(PipeServiceTest, ThreeThreadsServeThreeClientsAtOnceAndAFourthIsBusy) {
  RecordingService service("echo", 3, EchoRoutine, 2);
  ASSERT_EQ(service.Start(), 1);
  CNamedPipe clients[3];
  for (CNamedPipe& client : clients) ASSERT_EQ(ConnectSoon(&client, "echo"), 1);
  CNamedPipe fourth;
  ASSERT_EQ(fourth.InitClient(nullptr, "echo"), 1);
  EXPECT_EQ(fourth.Connect(3, 0), 0);
  EXPECT_EQ(errno, EBUSY);
  // All three are connected at the same time and each is answered by its own thread.
  std::set<int> ids;
  for (int i = 0; i < 3; ++i) {
    char text[16];
    snprintf(text, sizeof text, "c%d", i);
    ASSERT_EQ(clients[i].WriteString(text), 1);
  }
  for (int i = 0; i < 3; ++i) {
    char reply[96] = {};
    ASSERT_EQ(clients[i].ReadString(reply, nullptr, 50), 1);
    int id = -1;
    char echoed[16] = {};
    ASSERT_EQ(sscanf(reply, "%d:%15s", &id, echoed), 2) << reply;
    EXPECT_EQ(echoed, "c" + std::to_string(i));
    ids.insert(id);
  }
  EXPECT_EQ(ids, (std::set<int>{0, 1, 2}));
  // Once a client leaves, its thread serves the next one.
  clients[1].Disconnect();
  ASSERT_EQ(ConnectSoon(&fourth, "echo"), 1);
  ASSERT_EQ(fourth.WriteString("late"), 1);
  char reply[96] = {};
  ASSERT_EQ(fourth.ReadString(reply, nullptr, 50), 1);
  EXPECT_NE(strstr(reply, ":late"), nullptr);
  for (CNamedPipe& client : clients) client.Disconnect();
  fourth.Disconnect();
  EXPECT_EQ(service.Stop(5000, 0), 1);
  EXPECT_EQ(service.ExitedCount(), 3);
  ExpectConsoleLines(&service, 3);
}

TEST_F(PipeServiceTest, StopEndsThreadsWaitingForClients) {
  RecordingService service("idle", 2, EchoRoutine, 0);
  ASSERT_EQ(service.Start(), 1);
  usleep(100 * 1000);
  auto start = Clock::now();
  EXPECT_EQ(service.Stop(5000, 0), 1);
  EXPECT_LT(MsSince(start), 4000) << "the waits end on the stop flag";
  ExpectConsoleLines(&service, 2);
  CNamedPipe client;
  ASSERT_EQ(client.InitClient(nullptr, "idle"), 1);
  EXPECT_EQ(client.Connect(2, 0), 0) << "the instances are gone";
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(PipeServiceTest, StartWithoutRoutineStartsNothing) {
  RecordingService service("none", 3, nullptr, 1);
  EXPECT_EQ(service.Start(), 1);
  usleep(50 * 1000);
  EXPECT_TRUE(service.Lines().empty());
  EXPECT_EQ(service.ExitedCount(), 0);
  EXPECT_EQ(service.Stop(0, 0), 1) << "no thread runs";
  RecordingService untyped("none", 3, static_cast<void*>(nullptr), 1);
  EXPECT_EQ(untyped.Start(), 1);
  EXPECT_TRUE(untyped.Lines().empty());
}

TEST_F(PipeServiceTest, StopWithoutAndWithTermination) {
  RecordingService service("stuck", 3, StuckRoutine, 0);
  ASSERT_EQ(service.Start(), 1);
  for (int i = 0; i < 200 && g_inRoutine.load() < 3; ++i) usleep(10 * 1000);
  ASSERT_EQ(g_inRoutine.load(), 3);
  auto start = Clock::now();
  EXPECT_EQ(service.Stop(1000, 0), 0);
  long long elapsed = MsSince(start);
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(service.ExitedCount(), 0);
  int beat = g_heartbeat.load();
  usleep(50 * 1000);
  EXPECT_GT(g_heartbeat.load(), beat) << "the threads keep running";
  EXPECT_EQ(service.Start(), 1) << "no second set while the first runs";
  EXPECT_EQ(g_inRoutine.load(), 3);

  EXPECT_EQ(service.Stop(1000, 1), 1);
  EXPECT_EQ(service.ExitedCount(), 3) << "each thread let go counts as ended";
  // The threads were let go: once their routine returns they end without an "Exit." line.
  g_release = 1;
  for (int i = 0; i < 300 && g_inRoutine.load() > 0; ++i) usleep(10 * 1000);
  ASSERT_EQ(g_inRoutine.load(), 0);
  usleep(50 * 1000);
  auto lines = service.Lines();
  for (int id = 0; id < 3; ++id) {
    EXPECT_EQ(lines[id], (std::vector<std::string>{"boot...", "InitServer OK."}));
  }
}

std::atomic<int> g_lateDone{0};
std::atomic<int> g_lateSawItsPipe{0};
std::atomic<int> g_linesAfterDestruction{0};
std::atomic<bool> g_destroyed{false};

class CountingService : public CPipeService {
 public:
  using CPipeService::CPipeService;
  void NewConsoleLine(const char*) override {
    if (g_destroyed.load()) g_linesAfterDestruction.fetch_add(1);
  }
};

// Waits until released, then goes on using the service it was handed, as a routine that has
// not seen the stop would.
void LateRoutine(CPipeService* service) {
  g_inRoutine.fetch_add(1);
  while (!g_release.load()) usleep(5 * 1000);
  int id = service->GetId();
  CNamedPipe* pipe = service->Pipe();
  if (id >= 0 && id < service->ThreadCount() && pipe != nullptr &&
      strcmp(pipe->PipeName(), service->PipeName()) == 0 && service->Slots()[0] != nullptr &&
      service->Console() == &g_lateDone) {
    g_lateSawItsPipe.fetch_add(1);
  }
  {
    // The slots-used count is the routines' own to share; they take turns, as callers must.
    static std::mutex slotsUsedMutex;
    std::lock_guard<std::mutex> lock(slotsUsedMutex);
    service->SlotsUsed() += 1;
  }
  service->NewConsoleLine("late");
  EXPECT_EQ(service->WaitForConn(), 0);  // stopped: no client is waited for
  service->WaitForDisconn(200);
  g_inRoutine.fetch_sub(1);
  g_lateDone.fetch_add(1);
}

TEST_F(PipeServiceTest, ServiceDestroyedWhileALetGoRoutineRunsIsNotTouched) {
  g_lateDone = 0;
  g_lateSawItsPipe = 0;
  g_linesAfterDestruction = 0;
  g_destroyed = false;
  auto service = std::make_unique<CountingService>("late", 2, LateRoutine, 1);
  service->Slots()[0] = malloc(8);
  service->SetConsole(&g_lateDone);
  ASSERT_EQ(service->Start(), 1);
  for (int i = 0; i < 200 && g_inRoutine.load() < 2; ++i) usleep(10 * 1000);
  ASSERT_EQ(g_inRoutine.load(), 2);
  EXPECT_EQ(service->Stop(200, 1), 1);
  service.reset();  // allowed once Stop has returned 1
  g_destroyed = true;
  g_release = 1;  // the routines now go on with what they were handed
  for (int i = 0; i < 500 && g_lateDone.load() < 2; ++i) usleep(10 * 1000);
  EXPECT_EQ(g_lateDone.load(), 2);
  EXPECT_EQ(g_lateSawItsPipe.load(), 2) << "pipes, slots and console outlive the service";
  EXPECT_EQ(g_linesAfterDestruction.load(), 0);
  usleep(50 * 1000);  // the threads end, releasing the last shares
}

TEST_F(PipeServiceTest, StartAfterLettingThreadsGoStartsANewSet) {
  RecordingService service("again", 2, StuckRoutine, 0);
  ASSERT_EQ(service.Start(), 1);
  for (int i = 0; i < 200 && g_inRoutine.load() < 2; ++i) usleep(10 * 1000);
  ASSERT_EQ(g_inRoutine.load(), 2);
  EXPECT_EQ(service.Stop(100, 1), 1);
  EXPECT_EQ(service.Start(), 1);
  for (int i = 0; i < 200 && g_inRoutine.load() < 4; ++i) usleep(10 * 1000);
  EXPECT_EQ(g_inRoutine.load(), 4) << "two let go, two new";
  EXPECT_EQ(service.ExitedCount(), 0) << "the new set's count";
  g_release = 1;
  EXPECT_EQ(service.Stop(5000, 0), 1);
  for (int i = 0; i < 300 && g_inRoutine.load() > 0; ++i) usleep(10 * 1000);
  EXPECT_EQ(g_inRoutine.load(), 0);
  auto lines = service.Lines();
  for (int id = 0; id < 2; ++id) {
    // The first set's lines, then the new set's, which ends with its "Exit.".
    EXPECT_EQ(lines[id], (std::vector<std::string>{"boot...", "InitServer OK.", "boot...",
                                                   "InitServer OK.", "Exit."}));
  }
}

TEST_F(PipeServiceTest, GetIdAndPipeBelongToServiceThreadsOnly) {
  g_pipeSeen = 0;
  RecordingService service("lookup", 3, LookupRoutine, 0);
  EXPECT_EQ(service.GetId(), -1);
  EXPECT_EQ(service.Pipe(), nullptr);
  ASSERT_EQ(service.Start(), 1);
  for (int i = 0; i < 200 && g_pipeSeen.load() != 7; ++i) usleep(10 * 1000);
  EXPECT_EQ(g_pipeSeen.load(), 7) << "each thread finds its own index and pipe";
  EXPECT_EQ(service.GetId(), -1);
  EXPECT_EQ(service.Pipe(), nullptr);
  std::atomic<int> foreign{99};
  std::thread other([&] { foreign = service.GetId(); });
  other.join();
  EXPECT_EQ(foreign.load(), -1);
  EXPECT_EQ(service.Stop(2000, 0), 1);
  ExpectConsoleLines(&service, 3);
}

TEST_F(PipeServiceTest, PipeNameThatDoesNotFitEndsTheThreads) {
  const std::string tooLongForPipe(60, 'p');
  const std::string tooLongForService(200, 's');
  for (const std::string& name : {tooLongForPipe, tooLongForService}) {
    RecordingService service(name.c_str(), 2, EchoRoutine, 0);
    ASSERT_EQ(service.Start(), 1);
    for (int i = 0; i < 200 && service.ExitedCount() < 2; ++i) usleep(10 * 1000);
    EXPECT_EQ(service.Stop(1000, 0), 1);
    auto lines = service.Lines();
    for (int id = 0; id < 2; ++id) {
      EXPECT_EQ(lines[id], (std::vector<std::string>{"boot...", "InitServer failed !", "Exit."}));
    }
  }
}

TEST_F(PipeServiceTest, SlotsAndCopies) {
  CPipeService service("slots", 2, EchoRoutine, 3);
  EXPECT_EQ(service.SlotCount(), 3);
  EXPECT_EQ(service.SlotsUsed(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(service.Slots()[i], nullptr);
  service.Slots()[1] = malloc(16);  // released with the service
  service.SlotsUsed() = 1;
  int console = 5;
  service.SetConsole(&console);
  EXPECT_EQ(service.Console(), &console);
  {
    CPipeService copy(service);
    EXPECT_EQ(copy.Slots(), service.Slots()) << "copies share the tables";
    EXPECT_STREQ(copy.PipeName(), "slots");
    CPipeService assigned("other", 1, nullptr, 0);
    assigned = copy;
    EXPECT_EQ(assigned.Slots(), service.Slots());
    EXPECT_EQ(assigned.ThreadCount(), 2);
  }
  EXPECT_NE(service.Slots()[1], nullptr) << "still there after the copies went";
  ASSERT_EQ(service.Start(), 1);
  CNamedPipe client;
  ASSERT_EQ(ConnectSoon(&client, "slots"), 1);
  ASSERT_EQ(client.WriteString("hi"), 1);
  char reply[32];
  ASSERT_EQ(client.ReadString(reply, nullptr, 50), 1);
  // The thread now waits for its client to leave; the stop flag ends that wait.
  EXPECT_EQ(service.Stop(3000, 0), 1);
  EXPECT_EQ(client.IsConnected(), 0) << "the server end was disconnected";
}

}  // namespace
