// The host table of the watchdog (section "WDog_<computer name>" of dedurevad.ini): access to
// one entry's keys and its hexadecimal time stamps.
#include "watchdog/host_table.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/settings_access.h"
#include "platform/ini/profile.h"

namespace {
// A 32-bit value has 8 hexadecimal digits of 4 bits each, so this limit keeps ParseHexStamp's sum
// from wrapping.
constexpr int kStampMaxDigits = 8;
}  // namespace

// A missing key reads as the empty string.
void ReadHostString(const char* section, const char* format, int n, char* buf, size_t size) {
  char key[40];
  IniKey(key, sizeof key, format, n);
  ReadSettingString(section, key, "", buf, size, kDedurevadIni);
}

int ReadHostInt(const char* section, const char* format, int n, int def) {
  char key[40];
  IniKey(key, sizeof key, format, n);
  return ReadSettingInt(section, key, def, kDedurevadIni);
}

void WriteHostString(const char* section, const char* format, int n, const char* value) {
  char key[40];
  IniKey(key, sizeof key, format, n);
  WriteProfileString(section, key, value, kDedurevadIni);
}

void WriteHostInt(const char* section, const char* format, int n, int value) {
  char key[40];
  IniKey(key, sizeof key, format, n);
  WriteProfileInt(section, key, value, kDedurevadIni);
}

// For example, "1.2.3" (5 characters) passes the length test and "1.2." does not.
bool IsPolledHostEntry(const char* ip, const char* name) {
  return strlen(ip) >= kMinHostIpLength && strcasecmp(name, g_szComputerName) != 0;
}

// Statuses 0 to 5 map by offset, so HS_WRITE_FAILED (3) gives 150, while 6 or -1 gives 153.
int HostStatusTextId(int status) {
  if (status >= HS_WAITING && status <= HS_WRONG_RESPONSE) return IDS_HS_WAITING + status;
  return IDS_HS_NO_WATCHDOG;
}

// The unsigned cast prints negative stamps in two's complement: -1 becomes "ffffffff", which
// ParseHexStamp reads back as -1.
void FormatHexStamp(int32_t t, char* buf, size_t size) {
  snprintf(buf, size, "%x", static_cast<unsigned>(t));
}

bool ParseHexStamp(const char* text, int32_t* t) {
  size_t len = strlen(text);
  // Empty text and a ninth digit are refused here; a sign, a "0x" prefix or spaces fail the digit
  // test below.
  if (len == 0 || len > kStampMaxDigits) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // With at most 8 digits the value stays below 2^32; for example, "7fffffff" gives 2147483647.
    value = value * 16 + digit;
  }
  *t = static_cast<int32_t>(value);
  return true;
}
