// The status lights of the main window as data, built from the host table without any drawing,
// and the label rule of the server list entries of the settings dialog.
#include "watchdog/server_lights.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "platform/ini/profile.h"
#include "platform/sys/env.h"
#include "watchdog/host_table.h"

namespace {

constexpr int kLightEntries = 9;  // entry 10 is polled but has no light
constexpr int kServerSearch = 9;  // "Server1" to "Server9" are searched for a host's name

// The ServerName of the first server section whose ServerIP equals ip exactly, or "".
void FindServerName(const char* ip, char* name, size_t size) {
  name[0] = '\0';
  for (int i = 1; i <= kServerSearch; ++i) {
    char server[20];
    IniKey(server, sizeof server, kSectionServerFormat, i);
    char serverIp[40];
    ReadProfileString(server, kKeyServerIP, "", serverIp, sizeof serverIp, kDedurevadIni);
    if (strcmp(serverIp, ip) == 0) {
      ReadProfileString(server, kKeyServerName, "", name, size, kDedurevadIni);
      return;
    }
  }
}

void ChooseLook(int status, ServerLight* light) {
  if (status == HS_WAITING) {
    light->statusTextId = IDS_HS_WAITING;
    light->bitmapId = IDB_LIGHT_GREY;
  } else if (status == HS_OK) {
    light->statusTextId = IDS_HS_OK;
    light->bitmapId = IDB_LIGHT_GREEN;
  } else {
    light->statusTextId = IDS_HS_CONNECT_FAILED;
    light->bitmapId = IDB_LIGHT_RED;
  }
}

// Fills light from entry n; false when the entry has no light.
bool BuildLight(const char* section, int n, LoadStringFn loadString, ServerLight* light) {
  *light = ServerLight();
  light->entry = n;
  ReadHostString(section, kKeyHostIp, n, light->ip, sizeof light->ip);
  if (light->ip[0] == '\0') return false;
  ReadHostString(section, kKeyHostName, n, light->name, sizeof light->name);
  if (strcasecmp(light->name, g_szComputerName) == 0) return false;
  if (light->name[0] == '\0') {
    FindServerName(light->ip, light->name, sizeof light->name);
    // Writing an empty name would change the file time for nothing and, through the monitor,
    // cause one refresh after another.
    if (light->name[0] != '\0') {
      WriteHostString(section, kKeyHostName, n, light->name);
    }
  }
  light->status = ReadHostInt(section, kKeyHostStatus, n, 0);
  ChooseLook(light->status, light);
  char statusText[256] = "";
  if (loadString) loadString(light->statusTextId, statusText, sizeof statusText);
  char lastLoss[40];
  ReadHostString(section, kKeyLastLoss, n, lastLoss, sizeof lastLoss);
  light->lossCount = ReadHostInt(section, kKeyHostLossCnt, n, 0);
  FormatLossTime(lastLoss, light->lossTime, sizeof light->lossTime);
  char tooltip[sizeof light->tooltip];
  snprintf(tooltip, sizeof tooltip, "%s | IP: %s \nLoss Count: %d | Last Loss: %s", statusText,
           light->ip, light->lossCount, light->lossTime);
  memcpy(light->tooltip, tooltip, sizeof tooltip);
  return true;
}

}  // namespace

void FormatLossTime(const char* lastLoss, char* buf, size_t size) {
  if (lastLoss[0] == '\0') {
    snprintf(buf, size, "-");
    return;
  }
  int32_t t = 0;
  struct tm local = {};
  if (!ParseHexStamp(lastLoss, &t)) {
    snprintf(buf, size, "%s", lastLoss);
    return;
  }
  GetEnv()->LocalTime(t, &local);
  snprintf(buf, size, "%02d.%02d.%d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
           local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

int RefreshServerLights(ServerLightsModel* model, LoadStringFn loadString) {
  char section[128];
  WatchdogSection(section, sizeof section);
  *model = ServerLightsModel();
  int k = 0;
  for (int n = 1; n <= kLightEntries && k < kServerLightSlots; ++n) {
    if (BuildLight(section, n, loadString, &model->slots[k])) ++k;
  }
  for (int rest = k; rest < kServerLightSlots; ++rest) model->slots[rest] = ServerLight();
  model->shown = k;
  return k;
}

bool MakeServerLabel(const char* section, char* buf, size_t size, int* isLocal) {
  char name[80];
  char ip[40];
  ReadProfileString(section, kKeyServerName, "", name, sizeof name, kDedurevadIni);
  ReadProfileString(section, kKeyServerIP, "", ip, sizeof ip, kDedurevadIni);
  if (size > 0) buf[0] = '\0';
  if (isLocal) *isLocal = 0;
  if (name[0] == '\0') return false;
  if (strcasecmp(name, g_szComputerName) == 0) {
    snprintf(buf, size, "%s (local)", name);
    if (isLocal) *isLocal = 1;
  } else {
    snprintf(buf, size, "%s", name);
  }
  return true;
}
