// Speed of table reading: every field of every record of a 10,000-record table through
// CDatabase next to shapelib's C library on the same file, and one full outcome pass over 32
// running master alarms with 50-record result tables.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/controller_globals.h"
#include "app/event_log.h"
#include "coord/alarm_outcome.h"
#include "coord/alarm_table.h"
#include "lib/database.h"
#include "platform/paths/paths.h"

namespace {

constexpr int kRecords = 10000;
const FIELD4INFO kFields[] = {{"TY1", 'C', 3, 0},     {"STATUS", 'N', 4, 0}, {"NAME", 'C', 30, 0},
                              {"PHONE", 'C', 20, 0},  {"DAY", 'D', 8, 0},    {"TIME", 'C', 8, 0},
                              {"AMOUNT", 'N', 10, 2}, {nullptr, 0, 0, 0}};
const char* kNames[] = {"TY1", "STATUS", "NAME", "PHONE", "DAY", "TIME", "AMOUNT"};
constexpr int kFieldCount = 7;

std::string WorkDir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/xbase-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

// Writes a table of records result rows at path.
void WriteTable(const std::string& path, int records, const char* ty1, const char* status) {
  CDatabase db;
  db.Create(path.c_str(), kFields);
  db.SetFlush(0);
  for (int r = 0; r < records; ++r) {
    db.Append();
    char text[32];
    db.Replace("TY1", ty1);
    db.Replace("STATUS", status);
    snprintf(text, sizeof text, "Person number %d", r);
    db.Replace("NAME", text);
    snprintf(text, sizeof text, "+41 44 %07d", r);
    db.Replace("PHONE", text);
    db.Replace("DAY", "20240301");
    db.Replace("TIME", "12:34:56");
    db.Replace("AMOUNT", r);
  }
  db.Flush();
  db.Close();
}

const std::string& BigTable() {
  static std::string path = [] {
    std::string p = WorkDir() + "/big.dbf";
    WriteTable(p, kRecords, "EXT", "3");
    return p;
  }();
  return path;
}

void BM_ReadAllFields_CDatabase(benchmark::State& state) {
  const std::string& path = BigTable();
  CDatabase db;
  char text[kDatabaseMaxFieldWidth + 1];
  size_t bytes = 0;
  for (auto _ : state) {
    db.Open(path.c_str());
    uint32_t count = db.RecCount();
    for (uint32_t r = 1; r <= count; ++r) {
      db.Go(r);
      for (const char* name : kNames) {
        db.Read(name, text);
        bytes += strlen(text);
      }
    }
    db.Close();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRecords * kFieldCount);
}
BENCHMARK(BM_ReadAllFields_CDatabase)->Unit(benchmark::kMillisecond);

void BM_ReadAllFields_Shapelib(benchmark::State& state) {
  const std::string& path = BigTable();
  size_t bytes = 0;
  for (auto _ : state) {
    DBFHandle dbf = DBFOpen(path.c_str(), "rb");
    int count = DBFGetRecordCount(dbf);
    int fields = DBFGetFieldCount(dbf);
    for (int r = 0; r < count; ++r) {
      for (int f = 0; f < fields; ++f) bytes += strlen(DBFReadStringAttribute(dbf, r, f));
    }
    DBFClose(dbf);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRecords * kFieldCount);
}
BENCHMARK(BM_ReadAllFields_Shapelib)->Unit(benchmark::kMillisecond);

// 32 running master alarms whose 50-record tables hold no result yet, so that each pass reads
// every record of every table (the longest pass).
void BM_OutcomePass32Alarms(benchmark::State& state) {
  std::string root = WorkDir() + "/root";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/zqt").c_str(), 0755);
  mkdir((root + "/zqt/log").c_str(), 0755);
  SetDriveRoot(root);
  SetLogDirectory((WorkDir() + "/").c_str());
  OutcomeSettings settings{"\\zqt\\log", INT_MAX};
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    ClearAlarmTableForTesting();
  }
  for (int i = 0; i < 32; ++i) {
    AlarmEntry entry;
    entry.AlarmKey = 100 + i;
    snprintf(entry.AlarmRef, sizeof entry.AlarmRef, "%08x", 0x5f3a0000 + i);
    WriteTable(ResultTablePath(settings, entry.AlarmRef), 50, "EXT", "-1");
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    InsertAlarmEntry(entry);
  }
  CDatabase db;
  for (auto _ : state) benchmark::DoNotOptimize(AlarmOutcomePass(db, settings));
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_OutcomePass32Alarms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
