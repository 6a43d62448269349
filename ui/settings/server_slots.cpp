// Reading and writing the server slots and the watchdog host table key by key.
#include "ui/settings/server_slots.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "watchdog/host_table.h"

namespace {

// Buffer size for one section name.
constexpr size_t kSectionSize = 128;
constexpr size_t kAddressSize = 40;  // HostIp and ServerIP hold at most 39 characters

// buf has to hold kSectionSize bytes.
void SlotSection(int slot, char* buf) {
  IniKey(buf, kSectionSize, kSectionServerFormat, slot);
}

// The local watchdog section, "WDog_<computer name>".
std::string LocalWatchdogSection() {
  // The section is built again on every host call; the result is a copy.
  char section[kSectionSize];
  WatchdogSection(section, sizeof section);
  return section;
}

}  // namespace

// A missing key reads as the empty string.
void ReadServerText(int slot, const char* key, char* buf, size_t size) {
  char section[kSectionSize];
  SlotSection(slot, section);
  ReadProfileString(section, key, "", buf, size, kDedurevadIni);
}

int ReadServerInt(int slot, const char* key, int def) {
  char section[kSectionSize];
  SlotSection(slot, section);
  return ReadProfileInt(section, key, def, kDedurevadIni);
}

void WriteServerText(int slot, const char* key, const char* value) {
  char section[kSectionSize];
  SlotSection(slot, section);
  WriteProfileString(section, key, value, kDedurevadIni);
}

// The comparison is exact and case-sensitive. An address longer than 39 characters can never
// match, because stored addresses are read cut to that length.
int FindServerSlot(const char* address) {
  char ip[kAddressSize];
  for (int slot = 1; slot <= kServerSlots; ++slot) {
    ReadServerText(slot, kKeyServerIP, ip, sizeof ip);
    if (strcmp(ip, address) == 0) return slot;
  }
  return 0;
}

void ReadHostText(const char* keyFormat, int entry, char* buf, size_t size) {
  // The temporary string lives until the end of the full expression, so c_str() stays valid
  // throughout the call.
  ReadHostString(LocalWatchdogSection().c_str(), keyFormat, entry, buf, size);
}

int ReadHostInt(const char* keyFormat, int entry, int def) {
  return ReadHostInt(LocalWatchdogSection().c_str(), keyFormat, entry, def);
}

void WriteHostText(const char* keyFormat, int entry, const char* value) {
  WriteHostString(LocalWatchdogSection().c_str(), keyFormat, entry, value);
}

// Entries are scanned from 1, so an address that appears twice always finds the lower entry.
int FindHostEntry(const char* address) {
  char ip[kAddressSize];
  for (int entry = 1; entry <= kHostEntries; ++entry) {
    ReadHostText(kKeyHostIp, entry, ip, sizeof ip);
    if (strcmp(ip, address) == 0) return entry;
  }
  return 0;
}

int AddHostEntry(const char* address, const char* name, int port) {
  // Looking up the empty address finds the first free entry.
  const int entry = FindHostEntry("");
  if (entry == 0) return 0;
  WriteHostText(kKeyHostIp, entry, address);
  WriteHostText(kKeyHostName, entry, name);
  // The port is written as a number; the other keys are written as text.
  WriteHostInt(LocalWatchdogSection().c_str(), kKeyHostPort, entry, port);
  WriteHostText(kKeyHostStatus, entry, "0");
  WriteHostText(kKeyHostLossCnt, entry, "0");
  return entry;
}

void FormatAddress(const int fields[4], char* buf, size_t size) {
  snprintf(buf, size, "%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
}
