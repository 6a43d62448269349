// Keys and sections formed with an entry number or the computer name.
#include "core/ini_keys.h"

#include <cstdio>

#include "core/controller_globals.h"

void IniKey(char* buf, size_t size, const char* format, int n) {
  snprintf(buf, size, format, n);
}

void WatchdogSection(char* buf, size_t size) {
  snprintf(buf, size, kSectionWatchdogFormat, g_szComputerName);
}
