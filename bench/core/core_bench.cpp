// Costs of the core's file services: reading one INI key of a 10 KiB file, writing one key,
// and writing one event log line.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/event_log.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace {

// A dedurevad.ini of about 10 KiB: ten server sections and a full host table.
void WriteTenKilobyteIni(const std::string& dir) {
  // Every line ends in \r\n, so handling carriage returns is part of each measured read and write.
  std::ofstream out(dir + "/dedurevad.ini", std::ios::binary);
  out << "[Config]\r\nWatchTimeout=4\r\nSlaveTimeout=10\r\nWDogIntervalMin=2\r\n";
  for (int i = 1; i <= 10; ++i)
    out << "[Server" << i << "]\r\nServerName=SERVER" << i << "\r\nServerLocation=Room " << i
        << " of the building with a long description\r\nServerIP=10.0.0." << i
        << "\r\nServerPort=4010\r\nDefaultMaster=SERVER1\r\nDefaultSlave=SERVER2\r\n";
  out << "[WDog_SERVER1]\r\nWaitMinAfterAlarm=60\r\nWatchDogAlarm=7099\r\n";
  // Seven keys for each of the ten hosts, then comment lines until at least 10240 bytes;
  // AlarmLossCnt10 is the last key before the padding, so an in-order lookup passes over nearly
  // every earlier line.
  for (int n = 1; n <= 10; ++n)
    out << "HostIp" << n << "=10.0.0." << n << "\r\nHostName" << n << "=SERVER" << n
        << "\r\nHostPort" << n << "=4010\r\nHostStatus" << n << "=1\r\nHostLossCnt" << n
        << "=0\r\nLastLoss" << n << "=6b1d818d\r\nAlarmLossCnt" << n << "=0\r\n";
  while (out.tellp() < 10 * 1024) out << "; padding comment line of the benchmark file\r\n";
}

struct Fixture {
  Fixture() {
    // The log directory is made here because the log-line benchmark writes into it.
    mkdir((dir / "log").c_str(), 0755);
    WriteTenKilobyteIni(dir.path());
    // The benchmarks give only the file name dedurevad.ini, which the profile functions resolve in
    // this directory.
    SetWindowsDirectory(dir.path());
    SetLogDirectory((dir / "log/").c_str());
  }
  TempDir dir;
};

void BM_ReadOneKeyOf10KiBIni(benchmark::State& state) {
  // Each benchmark builds its own Fixture, so each starts from a fresh directory and file.
  Fixture f;
  char buf[128];
  for (auto _ : state) {
    ReadProfileString("WDog_SERVER1", "AlarmLossCnt10", "", buf, sizeof buf, "dedurevad.ini");
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_ReadOneKeyOf10KiBIni);

void BM_WriteOneKeyOf10KiBIni(benchmark::State& state) {
  Fixture f;
  int i = 0;
  // ++i % 6 gives 1, 2, 3, 4, 5, 0 and repeats, so each write stores a value different from the
  // one before.
  for (auto _ : state) WriteProfileInt("WDog_SERVER1", "HostStatus5", ++i % 6, "dedurevad.ini");
}
BENCHMARK(BM_WriteOneKeyOf10KiBIni);

void BM_WriteLogOneLine(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) WriteLog("Master alarm was successfull -> send OK to slave", 4711, "6b1d818d");
}
BENCHMARK(BM_WriteLogOneLine);

}  // namespace

BENCHMARK_MAIN();
