// Benchmarks of the alarm coordination: request-to-reply time of the request server on
// loopback (the close linger left out), master-alarm file close to table entry, and a pass of
// the confirmation timeout over a full table.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "coord/alarm_table.h"
#include "coord/confirm_timeout.h"
#include "coord/master_file_watcher.h"
#include "coord/slave_request_server.h"
#include "core/controller_globals.h"
#include "core/settings.h"
#include "platform/net/socket_library.h"
#include "platform/sys/shutdown.h"
#include "tests/unit/coord/coord_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sets up a log directory and an alarm table with one pending master alarm 4711.
struct Scene {
  Scene() {
    ResetShutdownForTesting();
    ClearAlarmTableForTesting();
    UseLogDirectory(logs.path());
    CopyField(g_szComputerName, kComputerNameSize, "BENCH");
    g_settings.WriteExtendedLog = 0;
  }
  TempDir logs;
};

// The request server with sleeps that return at once, so that the 500 ms close linger does not
// hold up the next connection. Time runs from the request's send to the reply's arrival.
void BM_RequestToReply(benchmark::State& state, const char* request) {
  TcpStartup();
  Scene scene;
  ScopedFakeEnv instant;
  AlarmEntry e;
  e.AlarmKey = 4711;
  CopyField(e.AlarmRef, "6a2bd8a0");
  InsertAlarmEntry(e);
  g_settings.SocketPort = FreePort();
  std::thread server([] { SlaveRequestLoop(kTcpNoTimeout, kSlaveRequestTimeout); });
  std::string bytes = WithNul(request);
  for (auto _ : state) {
    int fd = ConnectLoopback(g_settings.SocketPort.load());
    if (fd < 0) {
      state.SkipWithError("no connection");
      break;
    }
    char buf[256];
    auto start = Clock::now();
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    auto end = Clock::now();
    benchmark::DoNotOptimize(n);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    close(fd);
  }
  RequestShutdown();
  server.join();
  ResetShutdownForTesting();
}
BENCHMARK_CAPTURE(BM_RequestToReply, watchdog, "0\rwatchdog\rPEER")->UseManualTime();
BENCHMARK_CAPTURE(BM_RequestToReply, question_with_reference, "4711\r6a2bd8a0\rQUESTION")
    ->UseManualTime();

// The file watcher's loop with the real change notification; the pauses of the watcher either
// real (arg 1: what a file takes in the running controller) or returning at once (arg 0: the
// notification, reading and table entry alone). Time runs from the writer's close to the entry.
void BM_FileCloseToTableEntry(benchmark::State& state) {
  Scene scene;
  TempDir watch;
  g_settings.SetWatchPath(watch.path().c_str());
  g_settings.WatchTimeout = 60;
  g_bRunning = 1;
  ScopedFakeEnv* instant = state.range(0) == 0 ? new ScopedFakeEnv() : nullptr;
  std::thread loop([] { MasterFileLoop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int n = 0;
  for (auto _ : state) {
    std::string ref = "ref" + std::to_string(++n);
    std::string content = "[Alarm]\nAlarmKey=4711\nAlarmRef=" + ref + "\nType=0\nStatus=0\n";
    WriteFileText(watch.File(ref + ".zqm"), content);
    auto start = Clock::now();
    for (bool found = false; !found;) {
      std::lock_guard<std::mutex> lock(g_AlarmMutex);
      found = FindAlarmByRef(ref.c_str()) >= 0;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Let the loop finish the pass (delete, pauses) and wait again before the next file.
    while (FileExists(watch.File(ref + ".zqm"))) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0) == 0 ? 5 : 1400));
  }
  RequestShutdown();
  loop.join();
  ResetShutdownForTesting();
  delete instant;
}
BENCHMARK(BM_FileCloseToTableEntry)->Arg(0)->UseManualTime()->Iterations(200);
BENCHMARK(BM_FileCloseToTableEntry)->Arg(1)->UseManualTime()->Iterations(5);

// One pass over a full table: arg 0 with nothing timed out (the scan alone), arg 1 with all 32
// pending master alarms timing out (log lines included).
void BM_ConfirmTimeoutPass(benchmark::State& state) {
  Scene scene;
  ScopedFakeEnv clock(1781258400);
  g_settings.SlaveTimeout = 10;
  const bool expire = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    ClearAlarmTableForTesting();
    for (int i = 0; i < kAlarmSlots; ++i) {
      AlarmEntry e;
      e.AlarmKey = 100 + i;
      snprintf(e.AlarmRef, sizeof e.AlarmRef, "%x", expire ? 1781258000u : 1781258400u);
      InsertAlarmEntry(e);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(ConfirmTimeoutPass());
  }
}
BENCHMARK(BM_ConfirmTimeoutPass)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
