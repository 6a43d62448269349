// Fuzzes the reading of a master-alarm file: the bytes become the file, which is processed
// into the alarm table and must be gone afterwards, with every field of the table terminated.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coord/alarm_table.h"
#include "coord/master_file_watcher.h"
#include "core/event_log.h"

namespace {
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir("fuzzlog", 0755);
  SetLogDirectory("fuzzlog\\");
  // In the current directory, which the fuzzing run removes afterwards.
  mkdir("fuzzfiles", 0755);
  char cwd[4096];
  g_dir = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/fuzzfiles";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = g_dir + "/input.zqm";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  int result = ProcessMasterAlarmFile(path);
  if (result != MF_INSERTED && result != MF_UPDATED) abort();
  if (access(path.c_str(), F_OK) == 0) abort();  // processed files are deleted
  for (const AlarmEntry& e : g_alarmTable) {
    if (strnlen(e.AlarmName, sizeof e.AlarmName) == sizeof e.AlarmName) abort();
    if (strnlen(e.AlarmDate, sizeof e.AlarmDate) == sizeof e.AlarmDate) abort();
    if (strnlen(e.AlarmRef, sizeof e.AlarmRef) == sizeof e.AlarmRef) abort();
  }
  return 0;
}
