// The status lights of the main window as data, built from the host table without any drawing,
// and the label rule of the server list entries of the settings dialog.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------------------------
// Model of the nine status lights. The window draws it and nothing else decides what it shows:
//   for k < shown:  picture control kLightPictureFirstId + k shows bitmap slots[k].bitmapId,
//                   text control kLightLabelFirstId + k shows slots[k].name, both visible,
//                   both with the tooltip slots[k].tooltip;
//   for k >= shown: both controls of slot k are hidden.
// Slots are filled in entry order with the entries that have a light (entries 1 to 9 with a
// HostIp<n>, except the local computer's own entry), so slot k is not bound to entry k + 1.
// This interface is kept stable for the window code.
// ---------------------------------------------------------------------------------------------
constexpr int kServerLightSlots = 9;
constexpr int kLightPictureFirstId = 1030;  // picture controls 1030 to 1038
constexpr int kLightLabelFirstId = 1039;    // text controls 1039 to 1047

// Bitmaps of the lights.
constexpr int IDB_LIGHT_GREEN = 138;  // status 1
constexpr int IDB_LIGHT_RED = 139;    // status 2 to 5 and any other non-zero value
constexpr int IDB_LIGHT_GREY = 140;   // status 0

struct ServerLight {
  int entry = 0;           // host entry number n (1 to 9)
  char name[80] = {};      // HostName<n>, or the ServerName found for HostIp<n>; may be empty
  char ip[40] = {};        // HostIp<n>
  int status = 0;          // HostStatus<n> as stored
  int bitmapId = 0;        // IDB_LIGHT_GREEN, IDB_LIGHT_RED or IDB_LIGHT_GREY
  int statusTextId = 0;    // 147 "Waiting for watch-dog", 148 "Connection OK",
                           // 149 "Failed to connect to server"
  int lossCount = 0;       // HostLossCnt<n>
  char lossTime[40] = {};  // "-", or LastLoss<n> as "DD.MM.YYYY hh:mm:ss" in local time
  char tooltip[400] = {};  // "<status text> | IP: <ip> \nLoss Count: <n> | Last Loss: <time>"
};

struct ServerLightsModel {
  ServerLight slots[kServerLightSlots];
  int shown = 0;  // slots 0 to shown - 1 are shown, the rest hidden
};

// Gives the text of string id (from the string table, so a language module can replace it)
// into buf, cut to size - 1 characters and terminated; returns its length (0 when unknown).
using LoadStringFn = int (*)(int id, char* buf, int size);

// Reads the host table ("WDog_<computer name>" of dedurevad.ini) and the server list and fills
// model. An entry without HostName<n> takes the ServerName of the first section "Server1" to
// "Server9" whose ServerIP equals HostIp<n> exactly, and that name is written into HostName<n>.
// Returns model->shown.
int RefreshServerLights(ServerLightsModel* model, LoadStringFn loadString);

// Formats a LastLoss value (hexadecimal seconds since 1 January 1970) for the tooltip:
// "-" when empty, "DD.MM.YYYY hh:mm:ss" in local time, and the stored text unchanged when it is
// not a hexadecimal time.
void FormatLossTime(const char* lastLoss, char* buf, size_t size);

// Label of one server list entry (section "Server1" to "Server10"): its ServerName, followed by
// " (local)" when that is the local computer name (any letter case; *isLocal then 1, else 0).
// Returns false, with an empty label, when the entry has no name.
bool MakeServerLabel(const char* section, char* buf, size_t size, int* isLocal);
