// Collecting the controller's state for `dedurevad status` and writing it as text, as JSON and
// as a monitoring plugin's line.
#include "app/status_report.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/json_writer.h"
#include "coord/alarm_list_model.h"
#include "coord/alarm_outcome.h"
#include "core/allowed_clients.h"
#include "core/controller_globals.h"
#include "core/event_log.h"
#include "core/ini_keys.h"
#include "core/program_strings.h"
#include "core/settings.h"
#include "lib/version.h"
#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "platform/sys/env.h"
#include "watchdog/host_table.h"
#include "watchdog/server_lights.h"
#include "watchdog/watchdog_alarm.h"

namespace {

// Reads the watchdog section of the ini file: the last alarm stamp and host entries 1 to
// kHostEntries. Entries without an address are skipped, so each host keeps its ini entry number
// even when there are gaps.
void CollectHosts(StatusReport* r) {
  char section[128];
  WatchdogSection(section, sizeof section);
  char text[128];
  ReadProfileString(section, kKeyLastAlarm, "", text, sizeof text, kDedurevadIni);
  r->lastAlarmStamp = text;
  for (int n = 1; n <= kHostEntries; ++n) {
    StatusHost h;
    h.entry = n;
    ReadHostString(section, kKeyHostIp, n, text, sizeof text);
    if (text[0] == '\0') continue;
    h.address = text;
    ReadHostString(section, kKeyHostName, n, text, sizeof text);
    h.name = text;
    h.port = ReadHostInt(section, kKeyHostPort, n, kDefaultHostPort);
    // A host is watched only while the watchdog is on (interval above 0) and IsPolledHostEntry
    // accepts its address and name.
    h.watched = r->watchdogIntervalMin > 0 && IsPolledHostEntry(h.address.c_str(), h.name.c_str());
    h.status = ReadHostInt(section, kKeyHostStatus, n, 0);
    h.lossCount = ReadHostInt(section, kKeyHostLossCnt, n, 0);
    h.alarmLossCount = ReadHostInt(section, kKeyAlarmLossCnt, n, 0);
    ReadHostString(section, kKeyLastLoss, n, text, sizeof text);
    h.lastLossStamp = text;
    r->hosts.push_back(std::move(h));
  }
}

// Negative spans show as 0s. Only the two largest units are shown: 90061 s is 1 day, 1 h, 1 min
// and 1 s, and gives "1d 1h 1min"; 125 s gives "2min 5s".
std::string Duration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[64];
  int64_t d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60, s = seconds % 60;
  if (d > 0)
    snprintf(buf, sizeof buf, "%lldd %lldh %lldmin", (long long)d, (long long)h, (long long)m);
  else if (h > 0)
    snprintf(buf, sizeof buf, "%lldh %lldmin", (long long)h, (long long)m);
  else if (m > 0)
    snprintf(buf, sizeof buf, "%lldmin %llds", (long long)m, (long long)s);
  else
    snprintf(buf, sizeof buf, "%llds", (long long)s);
  return buf;
}

// Text from files and peers as a terminal may show it: control characters become '?'.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only C0 control characters and DEL are replaced. Bytes from 0x80 up stay, so UTF-8 text
    // keeps its letters.
    if (c < 0x20 || c == 0x7f) ch = '?';
  }
  return out;
}

// AllowedClients in force as the status shows it.
std::string ClientsText(const StatusReport& r) {
  // There are three cases: no restriction; a restriction whose list is empty, shown as nobody; and
  // the listed networks joined with ", ".
  if (!r.clientsRestricted) return "everyone (AllowedClients empty)";
  if (r.allowedClients.empty()) return "nobody (no entry of AllowedClients could be read)";
  std::string text;
  for (const std::string& net : r.allowedClients) text += (text.empty() ? "" : ", ") + net;
  return text + " (AllowedClients)";
}

std::string OrDash(const std::string& text) {
  return text.empty() ? "-" : Printable(text);
}

void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Each call formats into a 1024-byte buffer, so one call's output is cut at 1023 characters.
void Appendf(std::string* out, const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  out->append(buf);
}

// Empty text becomes null, so a JSON reader can tell a missing stamp from a formatted one.
void StringOrNull(JsonWriter* w, const std::string& text) {
  if (text.empty())
    w->Null();
  else
    w->String(text);
}

}  // namespace

// Takes one snapshot so the writers below need no locks. Settings are read field by field and the
// alarm table is copied under its mutex, then hosts, counters and log lines are read, so the parts
// may come from slightly different moments.
StatusReport CollectStatus() {
  StatusReport r;
  r.computerName = g_szComputerName;
  r.mode = g_settings.Mode;
  r.version = DEDUREVAD_VERSION_SHORT;  // as --version shows it
  r.pid = static_cast<long>(getpid());
  r.startTime = ControllerStartTime();
  r.now = GetEnv()->Now();
  r.port = g_settings.SocketPort;
  r.windowsDir = GetWindowsDirectory();
  r.watchPath = g_settings.WatchPath();
  r.watchDir = WindowsToPosixPath(r.watchPath.c_str());
  OutcomeSettings outcome;
  ReadOutcomeSettings(&outcome, false);
  r.dbPath = outcome.DbPath;
  r.dbDir = WindowsToPosixPath(outcome.DbPath);
  r.watchdogIntervalMin = g_settings.WDogIntervalMin;
  r.alarmLossLevel = ReadAlarmLevel(false);
  std::shared_ptr<const AllowedClientList> clients = g_settings.AllowedClients();
  r.clientsRestricted = clients->restricted;
  for (const AllowedNetwork& net : clients->networks) {
    // Each network is formatted on its own by passing AllowedClientsText a one-entry restricted
    // list, which gives one string per network.
    AllowedClientList one;
    one.restricted = true;
    one.networks.push_back(net);
    r.allowedClients.push_back(AllowedClientsText(one));
  }
  {
    std::lock_guard<std::mutex> lock(g_AlarmMutex);
    for (int slot = 0; slot < kAlarmSlots; ++slot) {
      // A key of 0 marks a free slot. alarmSlots runs parallel to alarms, so each copy keeps its
      // slot number.
      if (g_alarmTable[slot].AlarmKey == 0) continue;
      r.alarms.push_back(g_alarmTable[slot]);
      r.alarmSlots.push_back(slot);
    }
  }
  CollectHosts(&r);
  // Indexes 0 to CNT_COUNT-1 each hold one counter; StatusText and StatusJson read them by the
  // same index.
  for (int c = 0; c < CNT_COUNT; ++c) r.counters[c] = CounterValue(ControllerCounter(c));
  r.logTail = RecentLogLines();
  return r;
}

std::string LocalTimeText(int64_t t) {
  struct tm local = {};
  GetEnv()->LocalTime(t, &local);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

std::string StampText(const std::string& stamp) {
  // An empty stamp gives empty text without calling FormatLossTime, so OrDash shows "-" and
  // StringOrNull writes null.
  if (stamp.empty()) return "";
  char buf[64];
  FormatLossTime(stamp.c_str(), buf, sizeof buf);
  return buf;
}

std::string StatusText(const StatusReport& r) {
  std::string out;
  // Fixed-width labels keep the values in one column.
  Appendf(&out, "* dedurevad on %s - Master / Slave Controller\n", r.computerName.c_str());
  Appendf(&out, "      Role: %s\n", ProgramString(ModeTextId(r.mode)));
  Appendf(&out, "   Version: %s\n", r.version.c_str());
  Appendf(&out, "       PID: %ld\n", r.pid);
  Appendf(&out, "     Since: %s; %s ago\n", LocalTimeText(r.startTime).c_str(),
          Duration(r.now - r.startTime).c_str());
  Appendf(&out, "      Port: %d\n", r.port);
  Appendf(&out, "   Windows: %s\n", r.windowsDir.c_str());
  Appendf(&out, "   Watched: %s (WatchPath %s)\n", r.watchDir.c_str(), r.watchPath.c_str());
  Appendf(&out, "   Results: %s (DbPath %s)\n", r.dbDir.c_str(), r.dbPath.c_str());
  if (r.watchdogIntervalMin > 0)
    Appendf(&out, "  Watchdog: every %d min, alarm after %d losses\n", r.watchdogIntervalMin,
            r.alarmLossLevel);
  else
    Appendf(&out, "  Watchdog: off\n");
  Appendf(&out, "   Clients: %s\n", ClientsText(r).c_str());

  Appendf(&out, "\nAlarms (%zu of %d slots used):\n", r.alarms.size(), kAlarmSlots);
  for (size_t i = 0; i < r.alarms.size(); ++i) {
    const AlarmEntry& e = r.alarms[i];
    const char* slave = ProgramString(SlaveStatusTextId(e.Type, e.SlaveStatus));
    const char* master = ProgramString(MasterStatusTextId(e.MasterStatus));
    // Name, reference and date come from files or peers, so they pass through Printable or OrDash
    // before reaching a terminal.
    Appendf(&out, "  %2d: %d \"%s\"  ref %s  date %s  %s\n", r.alarmSlots[i], e.AlarmKey,
            Printable(e.AlarmName).c_str(), OrDash(e.AlarmRef).c_str(), OrDash(e.AlarmDate).c_str(),
            ProgramString(AlarmTypeTextId(e.Type)));
    // An empty state text shows as "-".
    Appendf(&out, "      master: %s; slave: %s; checks: %d\n", *master ? master : "-",
            *slave ? slave : "-", e.CheckCount);
  }

  Appendf(&out, "\nHosts (last watchdog alarm: %s):\n",
          OrDash(StampText(r.lastAlarmStamp)).c_str());
  for (const StatusHost& h : r.hosts) {
    // Hosts the sweep does not poll stay listed, marked "(not watched)".
    Appendf(&out, "  %2d: %s %s:%d  %s%s\n", h.entry, OrDash(h.name).c_str(),
            OrDash(h.address).c_str(), h.port, ProgramString(HostStatusTextId(h.status)),
            h.watched ? "" : " (not watched)");
    Appendf(&out, "      losses %d, alarm losses %d, last loss %s\n", h.lossCount, h.alarmLossCount,
            OrDash(StampText(h.lastLossStamp)).c_str());
  }

  const uint64_t* c = r.counters;
  // Counters are uint64_t; the cast matches %llu on every platform.
  auto n = [&](ControllerCounter k) { return static_cast<unsigned long long>(c[k]); };
  Appendf(&out, "\nSince start:\n");
  Appendf(&out,
          "  conversations: watchdog %llu, startalarm %llu, alarm questions %llu, alarm reports "
          "%llu\n",
          n(CNT_WATCHDOG_REQUESTS), n(CNT_START_ALARM_REQUESTS), n(CNT_ALARM_QUESTIONS),
          n(CNT_ALARM_REPORTS));
  Appendf(&out, "  connections: refused %llu (AllowedClients), failed %llu (read failures)\n",
          n(CNT_CONNECTIONS_REFUSED), n(CNT_CONNECTIONS_FAILED));
  Appendf(&out, "  master-alarm files taken in: %llu\n", n(CNT_MASTER_FILES));
  Appendf(&out, "  outcomes: succeeded %llu, failed %llu, given up %llu\n",
          n(CNT_OUTCOMES_SUCCEEDED), n(CNT_OUTCOMES_FAILED), n(CNT_OUTCOMES_GIVEN_UP));
  Appendf(&out, "  watchdog sweeps: %llu\n", n(CNT_WATCHDOG_SWEEPS));
  Appendf(&out, "  starter: runs %llu, failed launches %llu\n", n(CNT_STARTER_RUNS),
          n(CNT_STARTER_FAILURES));

  Appendf(&out, "\nLast event log lines:\n");
  // Log lines may carry text from peers, so their control characters are replaced here too.
  for (const std::string& line : r.logTail) out += "  " + Printable(line) + "\n";
  return out;
}

// Strings go in raw: JsonWriter escapes control characters and replaces invalid UTF-8, so
// Printable is not needed here.
std::string StatusJson(const StatusReport& r) {
  JsonWriter w;
  w.BeginObject();
  w.IntField("format", 1);
  w.StringField("computer_name", r.computerName);
  w.IntField("mode", r.mode);
  w.StringField("role", ProgramString(ModeTextId(r.mode)));
  w.StringField("version", r.version);
  w.IntField("pid", r.pid);
  w.StringField("running_since", LocalTimeText(r.startTime));
  w.IntField("running_since_epoch", r.startTime);
  w.IntField("port", r.port);
  w.StringField("windows_dir", r.windowsDir);
  w.StringField("watch_path", r.watchPath);
  w.StringField("watch_dir", r.watchDir);
  w.StringField("db_path", r.dbPath);
  w.StringField("db_dir", r.dbDir);
  w.IntField("watchdog_interval_min", r.watchdogIntervalMin);
  w.IntField("watchdog_alarm_loss_count", r.alarmLossLevel);
  w.Key("allowed_clients");
  // null means no restriction, while an empty array means a restriction with no readable entry;
  // these are the same cases ClientsText tells apart.
  if (r.clientsRestricted) {
    w.BeginArray();
    for (const std::string& net : r.allowedClients) w.String(net);
    w.EndArray();
  } else {
    w.Null();
  }

  w.Key("alarms");
  w.BeginArray();
  // Alarms are written in table order with their slot numbers, and each state is written both as a
  // number and as its text.
  for (size_t i = 0; i < r.alarms.size(); ++i) {
    const AlarmEntry& e = r.alarms[i];
    w.BeginObject();
    w.IntField("slot", r.alarmSlots[i]);
    w.IntField("key", e.AlarmKey);
    w.StringField("ref", e.AlarmRef);
    w.StringField("name", e.AlarmName);
    w.StringField("date", e.AlarmDate);
    w.IntField("type", e.Type);
    w.StringField("type_text", ProgramString(AlarmTypeTextId(e.Type)));
    w.IntField("master_state", e.MasterStatus);
    w.StringField("master_text", ProgramString(MasterStatusTextId(e.MasterStatus)));
    w.IntField("slave_state", e.SlaveStatus);
    w.StringField("slave_text", ProgramString(SlaveStatusTextId(e.Type, e.SlaveStatus)));
    w.IntField("check_count", e.CheckCount);
    w.EndObject();
  }
  w.EndArray();

  w.Key("last_watchdog_alarm");
  // The formatted time, or null when there is no stamp. The raw stamp follows as a string, empty
  // when there is none.
  StringOrNull(&w, StampText(r.lastAlarmStamp));
  w.StringField("last_watchdog_alarm_stamp", r.lastAlarmStamp);
  w.Key("hosts");
  w.BeginArray();
  for (const StatusHost& h : r.hosts) {
    w.BeginObject();
    w.IntField("entry", h.entry);
    w.StringField("name", h.name);
    w.StringField("address", h.address);
    w.IntField("port", h.port);
    w.BoolField("watched", h.watched);
    w.IntField("status", h.status);
    w.StringField("status_text", ProgramString(HostStatusTextId(h.status)));
    w.IntField("loss_count", h.lossCount);
    w.IntField("alarm_loss_count", h.alarmLossCount);
    w.Key("last_loss");
    StringOrNull(&w, StampText(h.lastLossStamp));
    w.StringField("last_loss_stamp", h.lastLossStamp);
    w.EndObject();
  }
  w.EndArray();

  w.Key("counters");
  w.BeginObject();
  for (int c = 0; c < CNT_COUNT; ++c) {
    // Each counter becomes a key named by CounterName, holding an unsigned number.
    w.UIntField(CounterName(ControllerCounter(c)), r.counters[c]);
  }
  w.EndObject();

  w.Key("log_tail");
  w.BeginArray();
  for (const std::string& line : r.logTail) w.String(line);
  w.EndArray();
  // Closing the outer object completes the document that Text returns.
  w.EndObject();
  return w.Text();
}

int StatusCheck(const StatusReport& r, std::string* line) {
  // Only watched hosts count. HS_OK counts as answering, HS_WAITING as not polled yet, and any
  // other status as lost. A lost host whose lossCount has reached the alarm level makes the result
  // CRITICAL; otherwise lost hosts give WARNING.
  int watched = 0, ok = 0, waiting = 0, lost = 0, critical = 0;
  std::string lostNames;
  int worstLosses = 0;
  for (const StatusHost& h : r.hosts) {
    if (!h.watched) continue;
    ++watched;
    if (h.status == HS_OK) {
      ++ok;
    } else if (h.status == HS_WAITING) {
      ++waiting;
    } else {
      ++lost;
      if (h.lossCount >= r.alarmLossLevel) ++critical;
      if (h.lossCount > worstLosses) worstLosses = h.lossCount;
      if (!lostNames.empty()) lostNames += ", ";
      // A lost host is named by its name, or by its address when it has none.
      lostNames += h.name.empty() ? h.address : h.name;
    }
  }
  char perf[160];
  // Performance data take the form label=value;warn;crit;min;max. peers_lost warns from 1, and the
  // others carry only their ranges. With 3 watched peers, 2 of them answering and 1 lost, this
  // gives "peers_ok=2;;;0;3 peers_lost=1;1;;0;3" and then the alarm count with the range 0 to
  // kAlarmSlots.
  snprintf(perf, sizeof perf, "peers_ok=%d;;;0;%d peers_lost=%d;1;;0;%d alarms=%zu;;;0;%d", ok,
           watched, lost, watched, r.alarms.size(), kAlarmSlots);
  int code = CHECK_OK;
  std::string summary;
  // Waiting hosts never lower the result: with none lost it is OK, with a note of how many are not
  // polled yet.
  if (lost == 0) {
    Appendf(&summary, "OK - %d of %d watched peers answer", ok, watched);
    if (waiting > 0) Appendf(&summary, " (%d not polled yet)", waiting);
  } else {
    // With an alarm level of 3, lost hosts with 1 and 3 losses give CRITICAL and "up to 3 losses,
    // alarm at 3"; with 1 and 2 losses they give WARNING.
    code = critical > 0 ? CHECK_CRITICAL : CHECK_WARNING;
    Appendf(&summary, "%s - %d of %d watched peers lost: %s (up to %d losses, alarm at %d)",
            code == CHECK_CRITICAL ? "CRITICAL" : "WARNING", lost, watched, lostNames.c_str(),
            worstLosses, r.alarmLossLevel);
  }
  // The bar starts the performance data: a name must not carry one.
  std::string clean = Printable(summary);
  // Names and addresses come from the ini file, so the summary has both its control characters and
  // its bars replaced. The performance data after " | " are built from numbers only.
  for (char& ch : clean)
    if (ch == '|') ch = '/';
  *line = clean + " | " + perf + "\n";
  // The plugin code is also the exit code of the asking side.
  return code;
}
