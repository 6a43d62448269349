// Benchmarks of the real controller program's request server on loopback: conversations per
// second with one client after another and with eight clients at once, how long a reply takes
// (median and 99th percentile), and what empty and refused connections cost. A conversation
// counts once answered: a refused or reset connection is tried again at once, and the time it
// costs counts. Another build of the program can be measured with --program=PATH.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/controller_under_test.h"
#include "tests/support/tcp_client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_program = ProgramUnderTest();

// The controller under measurement, started once, headless, without a watchdog.
ControllerUnderTest& Controller() {
  static ControllerUnderTest* controller = [] {
    auto* c = new ControllerUnderTest("BENCH");
    ControllerUnderTest::StartOptions options;
    options.program = g_program;
    if (!c->Start(options)) fprintf(stderr, "%s did not start\n", g_program.c_str());
    return c;
  }();
  return *controller;
}

const std::string kRequest = WithNul("0\rwatchdog\rBENCH");

const std::string kReply = WithNul("OK\rBENCH");

// One conversation: send the watchdog request and read the reply to the end, as a slave does:
// again and again while the connection is refused or reset before the reply. false when no
// reply came within 60 s; *reply the time from the send to the reply's first bytes.
bool Converse(int port, Clock::duration* reply) {
  for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
    int fd = ConnectOnce(port);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    auto sent = Clock::now();
    send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    *reply = Clock::now() - sent;
    std::string text;
    while (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      n = recv(fd, buf, sizeof buf, 0);
    }
    close(fd);
    if (text == kReply) return true;
  }
  return false;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_OneClientAfterAnother(benchmark::State& state) {
  const int port = Controller().port();
  std::vector<double> replyUs;
  for (auto _ : state) {
    Clock::duration reply{};
    if (!Converse(port, &reply)) {
      state.SkipWithError("no reply within 60 s");
      break;
    }
    replyUs.push_back(std::chrono::duration<double, std::micro>(reply).count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(replyUs.size()));
  state.counters["reply_p50_us"] = Percentile(replyUs, 0.5);
  state.counters["reply_p99_us"] = Percentile(replyUs, 0.99);
}
BENCHMARK(BM_OneClientAfterAnother)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same with a pause of 2 ms between two conversations, so that each finds the server idle
// (as every conversation did when the server listened again only 500 ms after the last one).
// Time per iteration is the reply time alone.
void BM_ReplyOnAnIdleServer(benchmark::State& state) {
  const int port = Controller().port();
  std::vector<double> replyUs;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Clock::duration reply{};
    if (!Converse(port, &reply)) {
      state.SkipWithError("no reply within 60 s");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(reply).count());
    replyUs.push_back(std::chrono::duration<double, std::micro>(reply).count());
  }
  state.counters["reply_p50_us"] = Percentile(replyUs, 0.5);
  state.counters["reply_p99_us"] = Percentile(replyUs, 0.99);
}
BENCHMARK(BM_ReplyOnAnIdleServer)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_EightClientsAtOnce(benchmark::State& state) {
  const int port = Controller().port();
  int64_t done = 0;
  for (auto _ : state) {
    Clock::duration reply{};
    if (!Converse(port, &reply)) {
      state.SkipWithError("no reply within 60 s");
      break;
    }
    ++done;
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_EightClientsAtOnce)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Connections that send nothing, one after another (connect, close the sending side, wait for
// the server's close), as a loop that floods the log would make them. log_lines_per_1000: the
// event log lines they cost (every "Read failed" line before folding).
void BM_EmptyConnectionsOneAfterAnother(benchmark::State& state) {
  ControllerUnderTest& c = Controller();
  const size_t linesBefore = c.LogLines().size();
  int64_t done = 0;
  for (auto _ : state) {
    int fd = ConnectOnce(c.port());
    if (fd < 0) continue;
    shutdown(fd, SHUT_WR);
    char byte;
    while (recv(fd, &byte, 1, 0) > 0) {
    }
    close(fd);
    ++done;
  }
  state.SetItemsProcessed(done);
  state.counters["log_lines_per_1000"] =
      done ? 1000.0 * static_cast<double>(c.LogLines().size() - linesBefore) / done : 0;
}
BENCHMARK(BM_EmptyConnectionsOneAfterAnother)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Watchdog requests from a client that AllowedClients does not list (a program that knows no
// AllowedClients answers them instead): connect, send, wait for the end of the connection.
ControllerUnderTest* g_refusing = nullptr;  // started by the benchmark, stopped by main
void BM_RefusedClientOneAfterAnother(benchmark::State& state) {
  if (g_refusing == nullptr) {
    g_refusing = new ControllerUnderTest("REFUSING");
    g_refusing->Set("Config", "AllowedClients", "192.0.2.1");
    ControllerUnderTest::StartOptions options;
    options.program = g_program;
    if (!g_refusing->Start(options)) fprintf(stderr, "%s did not start\n", g_program.c_str());
  }
  ControllerUnderTest* refusing = g_refusing;
  int64_t done = 0;
  for (auto _ : state) {
    int fd = ConnectOnce(refusing->port());
    if (fd < 0) continue;
    send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    char buf[64];
    while (recv(fd, buf, sizeof buf, 0) > 0) {
    }
    close(fd);
    ++done;
  }
  state.SetItemsProcessed(done);
}
BENCHMARK(BM_RefusedClientOneAfterAnother)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--program=", 10) == 0) g_program = argv[i] + 10;
  printf("program: %s\n", g_program.c_str());
  fflush(stdout);
  Controller();
  benchmark::RunSpecifiedBenchmarks();
  Controller().Stop();
  delete g_refusing;  // stops it
  benchmark::Shutdown();
  return 0;
}
