// The configuration check: the keys as the controller's readers see them, then one line per
// problem a start would run into.
#include "app/check_config.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/single_instance.h"
#include "coord/alarm_outcome.h"
#include "core/allowed_clients.h"
#include "core/controller_globals.h"
#include "core/ini_keys.h"
#include "core/settings.h"
#include "core/settings_access.h"
#include "lib/database.h"
#include "lib/library_message.h"
#include "platform/paths/paths.h"
#include "platform/sys/computer_name.h"
#include "watchdog/host_table.h"
#include "watchdog/watchdog_alarm.h"

namespace {

// Every key the readers read, in the order read, with what a start would write back.
class KeyList : public SettingsObserver {
 public:
  // One entry per file, section and key; present and value hold what the first reading found, and
  // writesBack and written hold what a start would put back, which PrintKeys shows in place of the
  // read value.
  struct Key {
    std::string file, section, key;
    bool present = false;
    std::string value;
    bool writesBack = false;
    std::string written;
  };

  // Only the first reading of a key makes an entry, so the list keeps the order in which the
  // readers first touched each key and the value that reading returned.
  void KeyRead(const char* file, const char* section, const char* key, bool present,
               const std::string& value) override {
    if (Find(file, section, key)) return;  // the first reading is the one in force
    keys_.push_back({file, section, key, present, value, false, ""});
  }
  // A key that is written without having been read still gets an entry, marked not present, with
  // the written value as its value.
  void WouldWriteBack(const char* file, const char* section, const char* key,
                      const std::string& value) override {
    // Find matches section and key regardless of case, so a write with different capitals updates
    // the existing entry instead of adding a second one.
    Key* k = Find(file, section, key);
    if (!k) {
      keys_.push_back({file, section, key, false, value, false, ""});
      k = &keys_.back();
    }
    k->writesBack = true;
    k->written = value;
  }
  // Collected in call order; CheckDirectories compares the watch directory against these, and
  // PrintKeys lists them after the keys.
  void WouldMakeDirectory(const std::string& dir) override { madeDirs_.push_back(dir); }

  // Drops a key read only to learn that it is missing (host entries and server sections that
  // are not in use).
  void Forget(const char* file, const char* section, const char* key) {
    // KeyRead and WouldWriteBack never add a second entry for the same key, so this erases at most
    // one entry.
    for (size_t i = 0; i < keys_.size(); ++i)
      if (Same(keys_[i], file, section, key)) keys_.erase(keys_.begin() + static_cast<long>(i));
  }

  const std::vector<Key>& keys() const { return keys_; }
  const std::vector<std::string>& madeDirs() const { return madeDirs_; }

 private:
  // The file name must match exactly, but section and key ignore case: "[Config] WatchPath" and
  // "[CONFIG] watchpath" are the same key.
  static bool Same(const Key& k, const char* file, const char* section, const char* key) {
    return k.file == file && strcasecmp(k.section.c_str(), section) == 0 &&
           strcasecmp(k.key.c_str(), key) == 0;
  }
  // The pointer points into keys_ and is valid only until the next push_back; WouldWriteBack uses
  // it at once.
  Key* Find(const char* file, const char* section, const char* key) {
    for (Key& k : keys_)
      if (Same(k, file, section, key)) return &k;
    return nullptr;
  }
  std::vector<Key> keys_;
  std::vector<std::string> madeDirs_;
};

// error is true for an error and false for a warning; RunCheckConfig counts each kind to choose
// the exit code.
struct Problem {
  bool error;
  std::string text;  // "<file> [<section>] <key>: what" or "<path>: what"
};

// Problems keep the order in which the checks ran, and RunCheckConfig prints them in that order.
class Problems {
 public:
  void Error(const std::string& where, const std::string& what) {
    list_.push_back({true, where + ": " + what});
  }
  void Warning(const std::string& where, const std::string& what) {
    list_.push_back({false, where + ": " + what});
  }
  const std::vector<Problem>& list() const { return list_; }

 private:
  std::vector<Problem> list_;
};

// Builds the "where" part of a problem line, for example ("a.ini", "S", "K") gives "a.ini [S] K".
std::string KeyPlace(const char* file, const std::string& section, const std::string& key) {
  return std::string(file) + " [" + section + "] " + key;
}

// stat follows symbolic links, so a link to a directory counts; any stat failure gives false.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a path of any type, file or directory, as long as stat succeeds.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string InWindowsDir(const char* file) {
  return JoinPath(GetWindowsDirectory(), file);
}

// Calls the same readers that a start calls, in the same order, so that the observer installed by
// RunCheckConfig records each key. The values land in throwaway buffers, and only the observer's
// record is used.
void ReadEveryKey(KeyList* keys) {
  ReadControllerSettings();
  OutcomeSettings outcome;
  ReadOutcomeSettings(&outcome);
  ReadAlarmLevel();
  char text[256];
  ReadSettingString(kSectionConfig, kKeyDefaultLanguage, "", text, 80, kDedurevadIni);

  char section[128];
  WatchdogSection(section, sizeof section);
  ReadSettingInt(section, kKeyWaitMinAfterAlarm, kDefaultWaitMinAfterAlarm, kDedurevadIni);
  ReadSettingInt(section, kKeyWatchDogAlarm, kDefaultWatchDogAlarm, kDedurevadIni);
  ReadSettingString(section, kKeyLastAlarm, "", text, 40, kDedurevadIni);
  // IniKey builds the numbered key name that ReadHostString reads, so that Forget can drop exactly
  // that key when the entry is unused.
  for (int n = 1; n <= kHostEntries; ++n) {
    char key[40];
    IniKey(key, sizeof key, kKeyHostIp, n);
    ReadHostString(section, kKeyHostIp, n, text, 40);
    // An empty address marks the entry as unused: its address key is dropped from the list and its
    // other keys are not read, so they are never listed.
    if (text[0] == '\0') {
      keys->Forget(kDedurevadIni, section, key);
      continue;
    }
    ReadHostString(section, kKeyHostName, n, text, 80);
    ReadHostInt(section, kKeyHostPort, n, kDefaultHostPort);
    ReadHostInt(section, kKeyHostStatus, n, 0);
    ReadHostInt(section, kKeyHostLossCnt, n, 0);
    ReadHostString(section, kKeyLastLoss, n, text, 40);
    ReadHostInt(section, kKeyAlarmLossCnt, n, 0);
  }
  // Server sections follow the same rule: one with no IP is forgotten and its name and port are
  // not read.
  for (int i = 1; i <= kServerSlots; ++i) {
    char server[32];
    IniKey(server, sizeof server, kSectionServerFormat, i);
    ReadSettingString(server, kKeyServerIP, "", text, 40, kDedurevadIni);
    if (text[0] == '\0') {
      keys->Forget(kDedurevadIni, server, kKeyServerIP);
      continue;
    }
    ReadSettingString(server, kKeyServerName, "", text, 80, kDedurevadIni);
    ReadSettingInt(server, kKeyServerPort, kDefaultServerPort, kDedurevadIni);
  }
  ReadSettingInt(kSectionZqaredundant, kKeyActive, 0, kZqalarmIni);
  ReadSettingInt(kSectionZqaredundant, kKeyFirstAlarm, 0, kZqalarmIni);
  ReadSettingInt(kSectionZqaredundant, kKeyLastAlarmNumber, 0, kZqalarmIni);
  ReadSettingInt(kSectionZqaredundant, kKeyMasterPort, kDefaultMasterPort, kZqalarmIni);
  ReadSettingInt(kSectionZqaredundant, kKeyMaxSocketConnectionRetries,
                 kDefaultMaxSocketConnectionRetries, kZqalarmIni);
  ReadSettingString(kSectionZqaredundant, kKeyMasterIP, "", text, 80, kZqalarmIni);
  ReadSettingInt(kSectionZqalarmConfig, kKeyFirstAlarmKey, kDefaultFirstAlarmKey, kZqalarmIni);
  ReadSettingInt(kSectionZqalarmConfig, kKeyLastAlarmKey, kDefaultLastAlarmKey, kZqalarmIni);
  // The returned path is not needed here; only the readings the observer records count.
  Vm001TableFile();
}

// Example: a missing key that a start writes back as "0" prints as `f [s] k = "0"  (missing:
// default; a start writes "0" back)`.
void PrintKeys(const KeyList& keys, FILE* out) {
  for (const KeyList::Key& k : keys.keys()) {
    std::string source = k.present ? "in the file" : "missing: default";
    if (k.writesBack) source += "; a start writes \"" + k.written + "\" back";
    fprintf(out, "%s = \"%s\"  (%s)\n", KeyPlace(k.file.c_str(), k.section, k.key).c_str(),
            (k.writesBack ? k.written : k.value).c_str(), source.c_str());
  }
  // Each directory a start would create is reported under the WatchPath key, because that is the
  // key CheckDirectories tests against these entries.
  for (const std::string& dir : keys.madeDirs())
    fprintf(out, "%s [%s] %s: a start makes the directory %s\n", kDedurevadIni, kSectionConfig,
            kKeyWatchPath, dir.c_str());
}

void CheckFiles(Problems* p) {
  const std::string windowsDir = GetWindowsDirectory();
  // Every INI file lies in this directory, so without it the single error is enough and the file
  // checks are skipped.
  if (!IsDirectory(windowsDir)) {
    p->Error(windowsDir,
             "the Windows directory does not exist: every key takes its default and "
             "nothing a start writes back can be kept");
    return;
  }
  // Of the four files, only a missing dedurevad.ini gives a warning; the other three are passed
  // over in silence when absent.
  for (const char* file : {kDedurevadIni, kZqalarmIni, kZqtIni, kZqaconfIni}) {
    const std::string path = InWindowsDir(file);
    if (!Exists(path)) {
      if (strcmp(file, kDedurevadIni) == 0)
        p->Warning(file, "missing: every key takes its default");
      continue;
    }
    // The file is opened read-only only to test that it can be read, then closed at once; the
    // failure reason comes from errno.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      p->Error(file, std::string("cannot be read (") + strerror(errno) + "): its defaults apply");
    else
      close(fd);
  }
}

void CheckDirectories(const KeyList& keys, Problems* p) {
  const std::string watchPath = g_settings.WatchPath();
  // WatchPath is stored in Windows form and is turned into a POSIX path before anything is tested
  // on disk.
  const std::string watchDir = WindowsToPosixPath(watchPath.c_str());
  const std::string watchPlace = KeyPlace(kDedurevadIni, kSectionConfig, kKeyWatchPath);
  bool willBeMade = false;
  // True when any directory a start would make equals the watch directory exactly, with no
  // normalising of the path.
  for (const std::string& d : keys.madeDirs()) willBeMade = willBeMade || d == watchDir;
  if (!Exists(watchDir)) {
    // A missing watch directory passes only when a start would make it and its parent already
    // exists. For example "/a/b/c" passes when "/a/b" is a directory. A path with no '/' takes the
    // whole string as its parent, which does not exist either, so it is an error.
    if (!willBeMade || !IsDirectory(watchDir.substr(0, watchDir.find_last_of('/'))))
      p->Error(watchPlace, watchDir +
                               " does not exist and a start cannot make it (one level "
                               "only): master-alarm files are not seen");
  } else if (!IsDirectory(watchDir)) {
    p->Error(watchPlace, watchDir + " is not a directory");
  } else if (access(watchDir.c_str(), R_OK | W_OK | X_OK) != 0) {
    p->Error(watchPlace, watchDir +
                             " cannot be read and written: master-alarm files are not "
                             "seen or not removed");
  }

  OutcomeSettings outcome;
  // The outcome settings are read again here because ReadEveryKey keeps its copy local.
  ReadOutcomeSettings(&outcome, false);
  const std::string dbDir = WindowsToPosixPath(outcome.DbPath);
  const std::string dbPlace = KeyPlace(kDedurevadIni, kSectionConfig, kKeyDbPath);
  // The database directory needs only read and search rights.
  if (!IsDirectory(dbDir))
    p->Error(dbPlace, dbDir +
                          " is no directory: no result table is found and every master "
                          "alarm is given up as failed");
  else if (access(dbDir.c_str(), R_OK | X_OK) != 0)
    p->Error(dbPlace, dbDir + " cannot be read: no result table is found");

  const std::string table = Vm001TableFile();
  const std::string tablePlace = KeyPlace(kZqaconfIni, kSectionConfig, kKeyVm001Path);
  // A missing table is only a warning, but a table that exists and cannot be opened is an error;
  // one that opens is closed again straight away.
  if (!Exists(table)) {
    p->Warning(tablePlace, table + " does not exist: the server settings page lists no alarm");
  } else {
    CDatabase db;
    if (!db.Open(table.c_str()))
      p->Error(tablePlace, table + " cannot be opened as a dBase table");
    else
      db.Close();
  }

  // The log directory is taken relative to the current directory; if getcwd fails, "." is used in
  // its place.
  char cwd[4096];
  const std::string logDir = JoinPath(getcwd(cwd, sizeof cwd) ? cwd : ".", "log");
  if (!IsDirectory(logDir))
    p->Error(logDir, "the event log directory does not exist: every log line is dropped");
  else if (access(logDir.c_str(), W_OK | X_OK) != 0)
    p->Error(logDir, "the event log directory cannot be written: every log line is dropped");

  // PATH is searched the way a shell searches it: an empty element means the current directory,
  // and the search stops at the first match. If PATH is unset or empty, nothing is searched and
  // the error follows.
  const char* path = getenv("PATH");
  bool found = false;
  std::stringstream dirs(path ? path : "");
  for (std::string dir; !found && std::getline(dirs, dir, ':');) {
    const std::string zqe = JoinPath(dir.empty() ? "." : dir, "zqe");
    // Only an executable that is not a directory counts as found.
    found = access(zqe.c_str(), X_OK) == 0 && !IsDirectory(zqe);
  }
  if (!found)
    p->Error("PATH", "zqe is not found: the controller cannot start alarms on the alarm server");
}

// The inode of the socket listening on port (IPv4 or IPv6), 0 when none is seen.
unsigned long ListeningInode(int port) {
  // The IPv4 table is searched first, then the IPv6 table; a table that cannot be opened yields no
  // lines.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout;
      unsigned long inode = 0;
      // The inode is the tenth whitespace-separated field, so the nine fields before it are read
      // into strings and discarded.
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >>
          timeout >> inode;
      size_t colon = local.rfind(':');
      // State 0A is the kernel's listening state. The local field is "ADDR:PORT" with the port in
      // hex, so "0100007F:1F90" gives 0x1F90 = 8080.
      if (state != "0A" || colon == std::string::npos) continue;
      // Returns the first listener on the port whatever address it is bound to.
      if (strtol(local.c_str() + colon + 1, nullptr, 16) == port) return inode;
    }
  }
  return 0;
}

// The process holding socket inode, with its name; 0 when it cannot be seen.
pid_t SocketOwner(unsigned long inode, std::string* name) {
  // readlink of a descriptor that is a socket yields "socket:[<inode>]", so the match is a plain
  // string comparison.
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t owner = 0;
  while (dirent* e = readdir(proc)) {
    // Only directories whose names start with a digit are processes. Once an owner is found, the
    // rest of /proc is still read but skipped.
    if (owner || e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      char target[64];
      // readlink does not add a terminator, so one byte is kept free for it; longer targets are
      // cut short and cannot match.
      ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      if (wanted == target) {
        owner = static_cast<pid_t>(atoi(e->d_name));
        std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
        // The comm file holds the process's short name on its first line.
        std::getline(comm, *name);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return owner;
}

// The process id of the controller running for the Windows directory, 0 when none answers.
long RunningControllerPid() {
  int code = 0;
  std::string json;
  // Returns 0 unless the running controller answered and its code was 0.
  if (AskRunningController(GetWindowsDirectory(), "json", 3000, &code, &json) != ASK_ANSWERED ||
      code != 0)
    return 0;
  size_t at = json.find("\"pid\": ");
  // The 7 skips the characters of `"pid": `, and atol reads the digits that follow.
  return at == std::string::npos ? 0 : atol(json.c_str() + at + 7);
}

void CheckPort(Problems* p) {
  const int port = g_settings.SocketPort;
  const std::string place = KeyPlace(kDedurevadIni, kSectionConfig, kKeySocketPort);
  // The range is checked before any socket is made, so an impossible port is reported without a
  // bind.
  if (port < 1 || port > 65535) {
    p->Error(place, std::to_string(port) + " is not a port (1 to 65535)");
    return;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // If no socket can be created, the port check is skipped silently.
  if (fd < 0) return;
  int on = 1;
  // SO_REUSEADDR lets a port that is only lingering in TIME_WAIT bind, so only a socket that is
  // really bound makes the port count as taken.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  const int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // errno is saved before close, which may overwrite it.
  const int error = errno;
  close(fd);
  if (rc == 0) return;
  // EACCES means the port needs privileges, as a low port does, so no owner is looked up.
  if (error == EACCES) {
    p->Error(place, "port " + std::to_string(port) + " needs privileges this user lacks");
    return;
  }
  std::string name;
  // Any other bind failure is taken to mean the port is in use, and its listener is searched for.
  unsigned long inode = ListeningInode(port);
  pid_t owner = inode ? SocketOwner(inode, &name) : 0;
  // If the owner is the controller already running for this Windows directory, the port is rightly
  // in use. When no controller answers, the pid is 0 and cannot equal a found owner.
  if (owner && owner == RunningControllerPid()) return;  // the controller of this directory
  // The owner is 0 when no listener is found in the tables or its process's descriptors cannot be
  // read.
  if (owner)
    p->Error(place, "port " + std::to_string(port) + " is taken by " + name + " (pid " +
                        std::to_string(owner) + ")");
  else
    p->Error(place,
             "port " + std::to_string(port) + " is taken (by a process this user cannot see)");
}

// True when the text has only digits and dots; an empty string also gives true.
bool IsDottedNumbers(const char* text) {
  return strspn(text, "0123456789.") == strlen(text);
}

void CheckHosts(Problems* p) {
  char section[128];
  WatchdogSection(section, sizeof section);
  for (int n = 1; n <= kHostEntries; ++n) {
    char ip[40], name[80], key[40];
    ReadHostString(section, kKeyHostIp, n, ip, sizeof ip);
    // Unused entries are skipped, by the same empty-address rule that ReadEveryKey uses.
    if (ip[0] == '\0') continue;
    ReadHostString(section, kKeyHostName, n, name, sizeof name);
    const int port = ReadHostInt(section, kKeyHostPort, n, kDefaultHostPort);
    IniKey(key, sizeof key, kKeyHostIp, n);
    const std::string ipPlace = KeyPlace(kDedurevadIni, section, key);
    in_addr addr;
    // dotted is true only for a valid a.b.c.d address, and then addr holds it for the loopback
    // test below.
    const bool dotted = inet_pton(AF_INET, ip, &addr) == 1;
    // A short address gives only this warning and skips the other address checks; the port and
    // self checks still run.
    if (strlen(ip) < kMinHostIpLength) {
      p->Warning(ipPlace, std::string("\"") + ip + "\" is shorter than " +
                              std::to_string(kMinHostIpLength) +
                              " characters: the watchdog takes the entry as empty");
    } else if (!dotted && IsDottedNumbers(ip)) {
      p->Error(ipPlace, std::string("\"") + ip + "\" is not an IPv4 address (a.b.c.d)");
    } else if (!dotted && strspn(ip,
                                 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "0123456789.-") != strlen(ip)) {
      p->Error(ipPlace, std::string("\"") + ip + "\" is neither an IPv4 address nor a host name");
    } else if (!dotted) {
      addrinfo hints = {};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (getaddrinfo(ip, nullptr, &hints, &found) != 0)
        p->Error(ipPlace, std::string("the name \"") + ip + "\" does not resolve");
      else
        freeaddrinfo(found);
    }
    // key is reused to build the port key's name for the problem line.
    IniKey(key, sizeof key, kKeyHostPort, n);
    if (port < 1 || port > 65535)
      p->Error(KeyPlace(kDedurevadIni, section, key),
               std::to_string(port) + " is not a port (1 to 65535)");
    // own is true when the entry's name equals this computer's name, ignoring case.
    const bool own = strcasecmp(name, g_szComputerName) == 0;
    if (!own && dotted && (ntohl(addr.s_addr) >> 24) == 127 && port == g_settings.SocketPort) {
      IniKey(key, sizeof key, kKeyHostName, n);
      p->Warning(KeyPlace(kDedurevadIni, section, key),
                 std::string("entry ") + std::to_string(n) +
                     " is this controller's own address and port but its name is not " +
                     g_szComputerName + ": the watchdog polls itself");
    }
  }
}

void CheckAllowedClients(Problems* p) {
  std::shared_ptr<const AllowedClientList> list = g_settings.AllowedClients();
  const std::string place = KeyPlace(kDedurevadIni, kSectionConfig, kKeyAllowedClients);
  // Each rejected entry gives a warning, and the entry is ignored.
  for (const RejectedEntry& r : list->rejected)
    p->Warning(place, "\"" + r.text + "\" ignored: " + r.reason);
  // A restricted list left with no readable network refuses every client, so that case is an
  // error.
  if (list->restricted && list->networks.empty())
    p->Error(place, "no entry could be read: every client is refused");
}

// Takes both arguments and does nothing; RunCheckConfig installs it as the library message
// handler.
void QuietLibraryMessage(const char*, const char*) {}

}  // namespace

// The computer name is set first because CheckHosts compares entries against it. The observer
// stays installed until every check has run, so keys read by the checks after PrintKeys are
// recorded but not printed.
int RunCheckConfig(const std::string& computerName, FILE* out) {
  // snprintf cuts a longer name to kComputerNameSize - 1 characters.
  if (!computerName.empty())
    snprintf(g_szComputerName, kComputerNameSize, "%s", computerName.c_str());
  else
    ReadHostComputerName(g_szComputerName, kComputerNameSize);
  SetLibraryMessageHandler(QuietLibraryMessage);
  fprintf(out, "Windows directory: %s\ndrive root: %s\ncomputer name: %s\n\n",
          GetWindowsDirectory().c_str(), GetDriveRoot().c_str(), g_szComputerName);

  KeyList keys;
  SetSettingsObserver(&keys);
  ReadEveryKey(&keys);
  PrintKeys(keys, out);

  Problems problems;
  CheckFiles(&problems);
  CheckDirectories(keys, &problems);
  CheckPort(&problems);
  CheckHosts(&problems);
  CheckAllowedClients(&problems);
  SetSettingsObserver(nullptr);

  int errors = 0, warnings = 0;
  fprintf(out, "\n");
  // Errors and warnings come out mixed, in the order the checks found them.
  for (const Problem& problem : problems.list()) {
    fprintf(out, "%s: %s\n", problem.error ? "error" : "warning", problem.text.c_str());
    (problem.error ? errors : warnings)++;
  }
  if (errors + warnings == 0)
    fprintf(out, "no problem found\n");
  else
    fprintf(out, "%d errors, %d warnings\n", errors, warnings);
  // Any error gives CONFIG_ERRORS even when warnings are present; warnings alone give
  // CONFIG_WARNINGS.
  return errors ? CONFIG_ERRORS : warnings ? CONFIG_WARNINGS : CONFIG_CLEAN;
}
