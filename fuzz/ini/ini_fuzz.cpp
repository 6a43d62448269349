// Fuzzes the INI profile reader and writer: any file content is read without overflow, and a
// write keeps the file readable with the written value in place.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"

namespace {
std::string Directory() {
  static std::string dir = [] {
    char pattern[] = "/tmp/ini-fuzz-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetWindowsDirectory(Directory());
  std::string path = Directory() + "/f.ini";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  char small[8], big[256];
  for (const char* section : {"Config", "config", "S", "WDog_X"}) {
    for (const char* key : {"WatchTimeout", "K", "A", ""}) {
      ReadProfileString(section, key, "def", small, sizeof small, "f.ini");
      ReadProfileString(section, key, "def", big, sizeof big, "f.ini");
      ReadProfileInt(section, key, 7, "f.ini");
    }
  }
  WriteProfileString("Config", "WatchTimeout", "4", "f.ini");
  if (ReadProfileInt("Config", "WatchTimeout", -1, "f.ini") != 4) abort();
  WriteProfileString("Config", "WatchTimeout", nullptr, "f.ini");
  return 0;
}
