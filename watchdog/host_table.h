// The host table of the watchdog (section "WDog_<computer name>" of dedurevad.ini): its status
// values and their string ids, access to one entry's keys, and its hexadecimal time stamps.
#pragma once

#include <cstddef>
#include <cstdint>

enum HostStatus {
  HS_WAITING = 0,         // not polled since start-up or since the entry was added
  HS_OK = 1,              // the reply's first field is "OK"
  HS_CONNECT_FAILED = 2,  // no socket could be created, or the connection failed
  HS_WRITE_FAILED = 3,    // sending the request failed
  HS_NO_RESPONSE = 4,     // no reply arrived
  HS_WRONG_RESPONSE = 5,  // a reply arrived whose first field is not "OK"
};

// String ids of the status texts: 147 + status for 0 to 5 ("Waiting for watch-dog" to
// "Wrong response from server"), 153 "No watchdog" for any other value.
constexpr int IDS_HS_WAITING = 147;
constexpr int IDS_HS_OK = 148;
constexpr int IDS_HS_CONNECT_FAILED = 149;
constexpr int IDS_HS_WRITE_FAILED = 150;
constexpr int IDS_HS_NO_RESPONSE = 151;
constexpr int IDS_HS_WRONG_RESPONSE = 152;
constexpr int IDS_HS_NO_WATCHDOG = 153;
// The string id of a HostStatus value's text (the settings page's server list and the status
// document).
int HostStatusTextId(int status);

// HostIp<n> values shorter than this count as empty: the watchdog does not poll the entry.
constexpr size_t kMinHostIpLength = 5;
// Whether the watchdog polls a host entry with this HostIp and HostName: an address of at least
// kMinHostIpLength characters, and a name other than this computer's (case ignored).
bool IsPolledHostEntry(const char* ip, const char* name);

// Source text of every event log line of the watchdog (number 0).
inline constexpr const char* kWatchdogLogSource = "Watch-Dog";

// Host entries 1 to 10: reads or writes the key built from format ("HostIp%d") and n in section
// of dedurevad.ini, with the profile semantics (cut to size - 1 characters, default when missing).
void ReadHostString(const char* section, const char* format, int n, char* buf, size_t size);
int ReadHostInt(const char* section, const char* format, int n, int def);
void WriteHostString(const char* section, const char* format, int n, const char* value);
void WriteHostInt(const char* section, const char* format, int n, int value);

// Time stamps (LastLoss<n>, LastAlarm): seconds since 1 January 1970 as a 32-bit signed number,
// written as lower-case hexadecimal without leading zeros.
void FormatHexStamp(int32_t t, char* buf, size_t size);
// Reads 1 to 8 hexadecimal digits (either case) and nothing else; false for any other text.
bool ParseHexStamp(const char* text, int32_t* t);
