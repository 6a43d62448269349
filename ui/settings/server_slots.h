// The server slots "Server1" to "Server10" and the entries 1 to 10 of the local watchdog host
// table ("WDog_<computer name>") in dedurevad.ini, as the settings pages read and write them.
#pragma once

#include <cstddef>

// Key of slot n (section "Server%d"): read (default empty, cut to size - 1) and written.
void ReadServerText(int slot, const char* key, char* buf, size_t size);
int ReadServerInt(int slot, const char* key, int def);
void WriteServerText(int slot, const char* key, const char* value);
// The first slot whose ServerIP equals address exactly (an empty address finds a free slot);
// 0 when there is none.
int FindServerSlot(const char* address);

// Key of host entry i (format "HostIp%d" and so on) in the local watchdog section.
void ReadHostText(const char* keyFormat, int entry, char* buf, size_t size);
int ReadHostInt(const char* keyFormat, int entry, int def);
void WriteHostText(const char* keyFormat, int entry, const char* value);
// The first host entry whose HostIp equals address exactly (an empty address finds a free
// entry); 0 when there is none.
int FindHostEntry(const char* address);
// Enters a server into the first free host entry: HostIp, HostName, HostPort, HostStatus "0"
// and HostLossCnt "0", in this order. Returns the entry, or 0 (nothing written) when all ten
// are in use.
int AddHostEntry(const char* address, const char* name, int port);

// The four fields of an address control as the text "%d.%d.%d.%d".
void FormatAddress(const int fields[4], char* buf, size_t size);
