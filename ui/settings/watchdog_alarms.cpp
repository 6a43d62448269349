// Reading the alarm choices from vm001.dbf: the path rule, the number range, the code filter.
#include "ui/settings/watchdog_alarms.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ini_keys.h"
#include "lib/database.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"

namespace {

constexpr size_t kFieldBufferSize = kDatabaseMaxFieldWidth + 1;
constexpr const char* kAlarmCodeField = "T02";
constexpr const char* kAlarmNameField = "T33";
constexpr const char* kOfferedCode = "91";

// Reads a text field of the current record; empty when the table has no such field.
void ReadField(CDatabase& db, const char* name, char (&buf)[kFieldBufferSize]) {
  buf[0] = '\0';
  if (db.FieldLength(name) >= kFieldBufferSize) return;
  db.Read(name, buf);
}

}  // namespace

CDatabase& AlarmTableDatabase() {
  static CDatabase db;
  return db;
}

int ListWatchdogAlarms(CDatabase& db, const char* noName, std::vector<std::string>* items) {
  const std::string path = Vm001TableFile();
  const long long first =
      ReadProfileInt(kSectionZqalarmConfig, kKeyFirstAlarmKey, kDefaultFirstAlarmKey, kZqalarmIni);
  const long long last =
      ReadProfileInt(kSectionZqalarmConfig, kKeyLastAlarmKey, kDefaultLastAlarmKey, kZqalarmIni);
  if (!db.Open(path.c_str())) return 0;
  // Positioning outside the table would report each missing record: stop at the last one.
  const long long records = db.RecCount();
  int added = 0;
  char code[kFieldBufferSize], name[kFieldBufferSize];
  for (long long k = first < 0 ? 0 : first; k <= last && k + 1 <= records; ++k) {
    db.Go(static_cast<uint32_t>(k + 1));
    ReadField(db, kAlarmCodeField, code);
    if (strcmp(code, kOfferedCode) != 0) continue;
    ReadField(db, kAlarmNameField, name);
    char item[16 + kFieldBufferSize];
    snprintf(item, sizeof item, "%lld %s", k, name[0] ? name : noName);
    items->push_back(item);
    ++added;
  }
  db.Close();
  return added;
}
