// Speed of table reading: every field of every record of a 10,000-record table through
// CDatabase next to shapelib's C library on the same file, the same over 1,000,000 records with
// the memory it takes, Find over 100,000 records, and one full outcome pass over 32 running
// master alarms with 50-record result tables.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "coord/alarm_outcome.h"
#include "coord/alarm_table.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "lib/database.h"
#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRecords = 10000;
const FIELD4INFO kFields[] = {{"TY1", 'C', 3, 0},     {"STATUS", 'N', 4, 0}, {"NAME", 'C', 30, 0},
                              {"PHONE", 'C', 20, 0},  {"DAY", 'D', 8, 0},    {"TIME", 'C', 8, 0},
                              {"AMOUNT", 'N', 10, 2}, {nullptr, 0, 0, 0}};
const char* kNames[] = {"TY1", "STATUS", "NAME", "PHONE", "DAY", "TIME", "AMOUNT"};
constexpr int kFieldCount = 7;

// The tables live in a directory of their own (the 1,000,000-record one takes 84 MB), which
// goes with everything in it when the program ends.

std::string WorkDir() {
  static TempDir dir;
  return dir.path().empty() ? "/tmp" : dir.path();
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

// The record of row r as WriteTable would store it, for tables too large to fill field by field.
std::string StoredRecord(int r) {
  char name[32], phone[32], text[128];
  snprintf(name, sizeof name, "Person number %d", r);
  snprintf(phone, sizeof phone, "+41 44 %07d", r);
  snprintf(text, sizeof text, " %-3s%4s%-30s%-20s%-8s%-8s%10.2f", "EXT", "3", name, phone,
           "20240301", "12:34:56", double(r));
  return text;
}

// A table of records rows: the header from CDatabase, the records written in one pass.
std::string WriteLargeTable(const char* name, int records) {
  std::string path = WorkDir() + "/" + name;
  CDatabase db;
  db.Create(path.c_str(), kFields);
  db.Close();
  FILE* file = fopen(path.c_str(), "r+b");
  fseek(file, -1, SEEK_END);  // over the end mark
  for (int r = 0; r < records; ++r) fputs(StoredRecord(r).c_str(), file);
  fputc(0x1A, file);
  unsigned char count[4] = {(unsigned char)records, (unsigned char)(records >> 8),
                            (unsigned char)(records >> 16), (unsigned char)(records >> 24)};
  fseek(file, 4, SEEK_SET);
  fwrite(count, 1, 4, file);
  fclose(file);
  return path;
}

const std::string& MillionTable() {
  static std::string path = WriteLargeTable("million.dbf", 1000000);
  return path;
}

const std::string& HundredThousandTable() {
  static std::string path = WriteLargeTable("hundred-thousand.dbf", 100000);
  return path;
}

// The process's resident memory (VmRSS) and its peak (VmHWM) in KiB.
long StatusKiB(const char* key) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long value = -1;
  size_t keyLength = strlen(key);
  while (status && fgets(line, sizeof line, status)) {
    if (strncmp(line, key, keyLength) == 0) value = atol(line + keyLength + 1);
  }
  if (status) fclose(status);
  return value;
}

// Starts a new peak of resident memory at the present level.
void ResetPeakMemory() {
  FILE* clear = fopen("/proc/self/clear_refs", "w");
  if (clear) {
    fputs("5", clear);
    fclose(clear);
  }
}

// One full read of every field of every record; the bytes of text read.
size_t ReadEveryField(CDatabase& db, const std::string& path) {
  char text[kDatabaseMaxFieldWidth + 1];
  size_t bytes = 0;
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
  return bytes;
}

size_t ReadEveryFieldShapelib(const std::string& path) {
  size_t bytes = 0;
  DBFHandle dbf = DBFOpen(path.c_str(), "rb");
  int count = DBFGetRecordCount(dbf);
  int fields = DBFGetFieldCount(dbf);
  for (int r = 0; r < count; ++r) {
    for (int f = 0; f < fields; ++f) bytes += strlen(DBFReadStringAttribute(dbf, r, f));
  }
  DBFClose(dbf);
  return bytes;
}

// Runs a full read per iteration over a table of records rows. With measureMemory, also
// reports how much the peak of resident memory grew over its level before each reading.
void ReadAllFields(benchmark::State& state, const std::string& path, long long records,
                   bool shapelib, bool measureMemory) {
  CDatabase db;
  size_t bytes = 0;
  long growth = 0;
  for (auto _ : state) {
    if (measureMemory) ResetPeakMemory();
    long before = measureMemory ? StatusKiB("VmRSS") : 0;
    bytes += shapelib ? ReadEveryFieldShapelib(path) : ReadEveryField(db, path);
    if (measureMemory) growth = std::max(growth, StatusKiB("VmHWM") - before);
  }
  benchmark::DoNotOptimize(bytes);
  if (measureMemory) {
    state.counters["peak_growth_KiB"] = double(growth);
    state.counters["rss_KiB"] = double(StatusKiB("VmRSS"));
  }
  state.SetItemsProcessed(state.iterations() * records * kFieldCount);
}

void BM_ReadAllFields_CDatabase(benchmark::State& state) {
  ReadAllFields(state, BigTable(), kRecords, false, false);
}
BENCHMARK(BM_ReadAllFields_CDatabase)->Unit(benchmark::kMillisecond);

void BM_ReadAllFields_Shapelib(benchmark::State& state) {
  ReadAllFields(state, BigTable(), kRecords, true, false);
}
BENCHMARK(BM_ReadAllFields_Shapelib)->Unit(benchmark::kMillisecond);

// Every field of every record of a 1,000,000-record table (84 MB), with the memory it takes:
// records are streamed, so the peak stays at the read-ahead whatever the table's size.
void BM_ReadAllFields1M_CDatabase(benchmark::State& state) {
  ReadAllFields(state, MillionTable(), 1000000, false, true);
}
BENCHMARK(BM_ReadAllFields1M_CDatabase)->Unit(benchmark::kMillisecond);

void BM_ReadAllFields1M_Shapelib(benchmark::State& state) {
  ReadAllFields(state, MillionTable(), 1000000, true, true);
}
BENCHMARK(BM_ReadAllFields1M_Shapelib)->Unit(benchmark::kMillisecond);

// Find by text over 100,000 records for the last one (every record is read), next to the same
// search written with shapelib.
void BM_Find100k_CDatabase(benchmark::State& state) {
  const std::string& path = HundredThousandTable();
  CDatabase db;
  db.Open(path.c_str());
  uint32_t found = 0;
  for (auto _ : state) {
    db.Top();
    found = db.Find("NAME", "Person number 99999");
  }
  db.Close();
  if (found != 100000) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations() * 100000LL);
}
BENCHMARK(BM_Find100k_CDatabase)->Unit(benchmark::kMillisecond);

void BM_Find100k_Shapelib(benchmark::State& state) {
  const std::string& path = HundredThousandTable();
  DBFHandle dbf = DBFOpen(path.c_str(), "rb");
  int name = DBFGetFieldIndex(dbf, "NAME");
  int count = DBFGetRecordCount(dbf);
  int found = -1;
  for (auto _ : state) {
    found = -1;
    for (int r = 0; r < count && found < 0; ++r) {
      if (strcmp(DBFReadStringAttribute(dbf, r, name), "Person number 99999") == 0) found = r;
    }
  }
  DBFClose(dbf);
  if (found != 99999) state.SkipWithError("not found");
  state.SetItemsProcessed(state.iterations() * 100000LL);
}
BENCHMARK(BM_Find100k_Shapelib)->Unit(benchmark::kMillisecond);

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
