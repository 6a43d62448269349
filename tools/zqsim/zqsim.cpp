// zqsim: the pieces of the simulated alarm server: options, master-alarm files, result tables,
// the slave's TCP exchange with the controller, and the three alarm plays built from them.
#include "tools/zqsim/zqsim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "lib/database.h"

// Cleared by the signal handler in main; every wait loop here checks it.
std::atomic<bool> g_simRunning{true};

namespace {

std::mutex g_logMutex;
// Guards g_lastRef, shared by every play thread that asks for a reference.
std::mutex g_refMutex;
std::mutex g_tableMutex;  // CDatabase shares one engine context: one writer at a time
// The controller serves one connection at a time and has no listening socket while it does:
// the simulator's own conversations go one after the other.
std::mutex g_ConnMutex;
// The last reference value handed out, in seconds.
long g_lastRef = 0;

// Waited in 100 ms steps, so shutdown cuts the wait short.
constexpr int kReplyWaitMs = 20000;
constexpr int kConnectTries = 120;  // 120 x 250 ms: the controller may be busy for a while
constexpr int kConnectPauseMs = 250;

// snprintf truncates to size - 1 characters and always terminates when size is positive.
void CopyText(char* dst, int size, const char* src) {
  snprintf(dst, size_t(size), "%s", src);
}

// Rejects empty text, trailing characters and values outside ±2147483647: "12x" gives -1 and
// leaves *value untouched.
int ParseInt(const char* text, int* value) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || v < -2147483647L || v > 2147483647L) return -1;
  *value = int(v);
  return 0;
}

void PrintUsage() {
  // The defaults shown come from a default-built SimOptions, so the usage text follows the
  // struct's initialisers.
  const SimOptions defaults;
  printf(
      "usage: zqsim --watch-dir DIR --db-dir DIR [options]\n"
      "Plays the local alarm server and its slave partner against a running controller.\n"
      "  --port N           the controller's port (%d)\n"
      "  --host H           the controller's address (%s)\n"
      "  --watch-dir DIR    the controller's watched directory for *.zqm files\n"
      "  --db-dir DIR       the controller's DbPath, where result tables are written\n"
      "  --interval S       seconds between two master alarms (%d)\n"
      "  --count N          master alarms to start, 0 = until SIGTERM (%d)\n"
      "  --seed N           seed of the random outcomes (from the clock)\n"
      "  --first-key N      number of the first master alarm (%d)\n"
      "  --result-delay S   seconds before the result table is written (%d)\n"
      "  --ask-every S      seconds between two questions of the slave (%d)\n"
      "  --start-delay S    seconds to wait before the first alarm (%d)\n",
      defaults.port, defaults.host, defaults.intervalSec, defaults.count, defaults.firstKey,
      defaults.resultDelaySec, defaults.askEverySec, defaults.startDelaySec);
}

// Connects to the controller, retrying while it refuses (it is serving someone else).
int ConnectToController(const SimOptions& opts) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(opts.port));
  // Only a numeric IPv4 address is accepted; a host name fails here without any connection
  // attempt.
  if (inet_pton(AF_INET, opts.host, &addr.sin_addr) != 1) return -1;
  // Up to 120 tries 250 ms apart, about 30 s, with a fresh socket each time; shutdown ends the
  // loop early.
  for (int attempt = 0; attempt < kConnectTries && g_simRunning; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    close(fd);
    if (SimSleep(kConnectPauseMs) != 0) break;
  }
  return -1;
}

// Waits for the socket to become readable, in short steps so that shutdown ends the wait.
int WaitReadable(int fd, int ms) {
  // 100 ms polls: a 20000 ms wait is at most 200 polls; EINTR from a signal just continues unless
  // the running flag is cleared. Returns 0 when readable, otherwise -1.
  for (int waited = 0; waited < ms; waited += 100) {
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return -1;
    if (!g_simRunning) return -1;
  }
  return -1;
}

// Sends one question and waits for the reply; the reply word and reference are returned.
int Ask(const SimOptions& opts, const char* text, char* word, int wordSize, char* ref,
        int refSize) {
  char reply[520];
  int r = SimExchange(opts, text, reply, sizeof reply);
  // On failure an empty reply is split, so word and ref come back empty and the caller sees only
  // the return code.
  SimSplitReply(r == 0 ? reply : "", word, wordSize, ref, refSize);
  return r;
}

// The printable form of a message: CR shown as "\r".
void Printable(const char* text, char* out, int size) {
  int o = 0;
  // Stops while fewer than 3 slots remain, leaving room for a two-character "\r" and the
  // terminator: "5\rX\rQUERY" becomes "5\\rX\\rQUERY".
  for (const char* p = text; *p && o < size - 3; ++p) {
    if (*p == '\r') {
      out[o++] = '\\';
      out[o++] = 'r';
    } else {
      out[o++] = *p;
    }
  }
  out[o] = 0;
}

// SIM_NO_DATABASE, like any other value, falls to the default text.
const char* OutcomeText(SimOutcome outcome) {
  switch (outcome) {
    case SIM_SUCCESS:
      return "success (INT 0)";
    case SIM_FAILURE:
      return "failure (EXT 3, GSM 3)";
    default:
      return "no result table";
  }
}

}  // namespace

// Returns 1 after printing help, -1 on any error and 0 on success; main turns 1 into exit status 0
// and -1 into 2.
int SimParseOptions(int argc, char** argv, SimOptions* opts) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
      PrintUsage();
      return 1;
    }
    char name[32];
    const char* value = nullptr;
    // "--port=7000" splits at '=' when the name fits in 32 bytes; otherwise the whole argument is
    // the name and the next argument is taken as its value.
    const char* eq = strchr(arg, '=');
    if (eq && eq - arg < int(sizeof name)) {
      snprintf(name, sizeof name, "%.*s", int(eq - arg), arg);
      value = eq + 1;
    } else {
      CopyText(name, sizeof name, arg);
      if (i + 1 < argc) value = argv[++i];
    }
    // Reached only when the last argument has no '=' and nothing follows it.
    if (!value) {
      fprintf(stderr, "zqsim: %s needs a value\n", name);
      return -1;
    }
    int bad = 0;
    if (!strcmp(name, "--port")) {
      bad = ParseInt(value, &opts->port);
    } else if (!strcmp(name, "--host")) {
      CopyText(opts->host, sizeof opts->host, value);
    } else if (!strcmp(name, "--watch-dir")) {
      CopyText(opts->watchDir, sizeof opts->watchDir, value);
    } else if (!strcmp(name, "--db-dir")) {
      CopyText(opts->dbDir, sizeof opts->dbDir, value);
    } else if (!strcmp(name, "--interval")) {
      bad = ParseInt(value, &opts->intervalSec) || opts->intervalSec < 1;
    } else if (!strcmp(name, "--count")) {
      bad = ParseInt(value, &opts->count) || opts->count < 0;
    } else if (!strcmp(name, "--seed")) {
      // The int is reinterpreted as unsigned, so a negative seed gives a large one; 0 leaves the
      // choice to the clock in main.
      int seed = 0;
      bad = ParseInt(value, &seed);
      opts->seed = unsigned(seed);
    } else if (!strcmp(name, "--first-key")) {
      bad = ParseInt(value, &opts->firstKey) || opts->firstKey <= 10;
    } else if (!strcmp(name, "--result-delay")) {
      bad = ParseInt(value, &opts->resultDelaySec) || opts->resultDelaySec < 0;
    } else if (!strcmp(name, "--start-delay")) {
      bad = ParseInt(value, &opts->startDelaySec) || opts->startDelaySec < 0;
    } else if (!strcmp(name, "--ask-every")) {
      bad = ParseInt(value, &opts->askEverySec) || opts->askEverySec < 1;
    } else {
      fprintf(stderr, "zqsim: unknown option %s (see --help)\n", name);
      return -1;
    }
    if (bad) {
      fprintf(stderr, "zqsim: bad value for %s: %s\n", name, value);
      return -1;
    }
  }
  // Checked after every argument, so the two directories may come in any order.
  if (!opts->watchDir[0] || !opts->dbDir[0]) {
    fprintf(stderr, "zqsim: --watch-dir and --db-dir are needed (see --help)\n");
    return -1;
  }
  return 0;
}

// Sleeps in steps of at most 100 ms: 2000 ms is 20 steps. Returns -1 as soon as the flag is
// cleared, even during the last step.
int SimSleep(int ms) {
  while (ms > 0) {
    if (!g_simRunning) return -1;
    int step = ms < 100 ? ms : 100;
    timespec t = {0, long(step) * 1000000L};
    nanosleep(&t, nullptr);
    ms -= step;
  }
  return g_simRunning ? 0 : -1;
}

// The line is formatted outside the lock and printed under it, so lines from play threads never
// interleave; text past 700 bytes is cut.
void SimLog(const char* format, ...) {
  char line[700];
  time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  int n = int(strftime(line, sizeof line, "%H:%M:%S zqsim: ", &t));
  va_list ap;
  va_start(ap, format);
  vsnprintf(line + n, sizeof line - size_t(n), format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> lock(g_logMutex);
  printf("%s\n", line);
  fflush(stdout);
}

int SimWriteAlarmFile(const char* dir, int key, const char* name, const char* date, const char* ref,
                      int type, int status, int waitMs) {
  char temp[700], final[700];
  // The temporary name starts with a dot and ends in .tmp, and rename makes the whole .zqm file
  // appear at once, so a partly written file is never seen under its final name.
  snprintf(temp, sizeof temp, "%s/.%s-%d-%d.tmp", dir, ref, type, status);
  snprintf(final, sizeof final, "%s/%s-%d-%d.zqm", dir, ref, type, status);
  FILE* f = fopen(temp, "wb");
  if (!f) return -1;
  int bad = fprintf(f,
                    "[Alarm]\r\nAlarmKey=%d\r\nAlarmName=%s\r\nAlarmDate=%s\r\nAlarmRef=%s\r\n"
                    "Type=%d\r\nStatus=%d\r\n",
                    key, name, date, ref, type, status) < 0;
  bad |= fclose(f) != 0;
  if (bad || rename(temp, final) != 0) {
    unlink(temp);
    return -1;
  }
  // Polls every 100 ms until the file is gone: 0 once it is picked up, 1 if still there after
  // waitMs or on shutdown, -1 if it could not be written.
  for (int waited = 0; access(final, F_OK) == 0; waited += 100) {
    if (waited >= waitMs || SimSleep(100) != 0) return 1;
  }
  return 0;
}

int SimWriteResultTable(const char* dir, const char* ref, SimOutcome outcome) {
  // No table at all is the SIM_NO_DATABASE outcome, so this counts as success.
  if (outcome == SIM_NO_DATABASE) return 0;
  static const FIELD4INFO kFields[] = {{"TY1", 'C', 3, 0}, {"STATUS", 'N', 3, 0}, {}};
  struct Row {
    const char* type;
    int status;
  };
  static const Row kSuccess[] = {{"INT", 0}};
  static const Row kFailure[] = {{"EXT", 3}, {"GSM", 3}};
  const Row* rows = outcome == SIM_SUCCESS ? kSuccess : kFailure;
  int rowCount = outcome == SIM_SUCCESS ? 1 : 2;
  char temp[700], final[700];
  snprintf(temp, sizeof temp, "%s/.%s.tmp", dir, ref);
  snprintf(final, sizeof final, "%s/%s.dbf", dir, ref);
  // Held from Create to Close, since the engine context is shared by all threads.
  std::lock_guard<std::mutex> lock(g_tableMutex);
  CDatabase db;
  if (!db.Create(temp, kFields)) return -1;
  int ok = 1;
  for (int i = 0; i < rowCount && ok; ++i) {
    // The && chain stops at the first failing call, and the loop stops with it.
    ok = db.Append() && db.Replace("TY1", rows[i].type) && db.Replace("STATUS", rows[i].status);
  }
  // Closed before rename so the final .dbf is complete when it appears.
  db.Close();
  if (!ok || rename(temp, final) != 0) {
    unlink(temp);
    return -1;
  }
  return 0;
}

int SimExchange(const SimOptions& opts, const char* text, char* reply, int size) {
  // Cleared first so that every failure leaves an empty reply.
  if (reply && size > 0) reply[0] = 0;
  // Held across connect, send and receive, so conversations of different play threads never
  // overlap.
  std::lock_guard<std::mutex> lock(g_ConnMutex);
  int fd = ConnectToController(opts);
  if (fd < 0) return -1;
  int result = 0;
  // The terminating NUL is sent as well; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  size_t len = strlen(text) + 1;
  if (send(fd, text, len, MSG_NOSIGNAL) != ssize_t(len)) {
    result = -1;
  } else if (WaitReadable(fd, kReplyWaitMs) != 0) {
    // A report gets no answer, but the controller closes once it has handled it: wait for
    // that too, so the next conversation finds the port open again.
    result = -2;
  } else {
    char buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      result = -2;
    } else if (reply && size > 0) {
      int m = 0;
      // Copies from one recv until the first NUL, the received length or size - 1, whichever comes
      // first.
      while (m < n && m < size - 1 && buf[m]) {
        reply[m] = buf[m];
        ++m;
      }
      reply[m] = 0;
    }
  }
  close(fd);
  return result;
}

// Takes the first two non-empty lines, split at CR or LF: "WAIT\rABC" gives word "WAIT" and ref
// "ABC"; further lines are ignored and an empty reply leaves both empty.
void SimSplitReply(const char* reply, char* word, int wordSize, char* ref, int refSize) {
  word[0] = 0;
  ref[0] = 0;
  int field = 0;
  const char* p = reply;
  while (*p && field < 2) {
    while (*p == '\r' || *p == '\n') ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != '\r' && *p != '\n') ++p;
    char* out = field == 0 ? word : ref;
    int outSize = field == 0 ? wordSize : refSize;
    snprintf(out, size_t(outSize), "%.*s", int(p - start), start);
    ++field;
  }
}

void SimNewReference(char* ref, int size) {
  std::lock_guard<std::mutex> lock(g_refMutex);
  long now = long(time(nullptr));
  // Two references in the same second stay distinct: second 100 twice gives 100 and 101, printed
  // as "00000064" and "00000065".
  if (now <= g_lastRef) now = g_lastRef + 1;
  g_lastRef = now;
  snprintf(ref, size_t(size), "%08lx", now);
}

void SimDateText(char* text, int size) {
  time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  strftime(text, size_t(size), "%d.%m %H:%M:%S", &t);
}

// Returns 0 when the controller answered as expected, 1 when it answered otherwise and -1 when the
// play could not finish, the three counts of main's tally.
int SimPlayMasterAlarm(const SimOptions& opts, int key, SimOutcome outcome) {
  char ref[16], date[32], name[80], text[128], word[16], answerRef[48], shown[300];
  SimNewReference(ref, sizeof ref);
  SimDateText(date, sizeof date);
  snprintf(name, sizeof name, "Demo alarm");
  SimLog("alarm %d ref %s: master alarm started %s, dropping its file (outcome: %s)", key, ref,
         date, OutcomeText(outcome));
  int written =
      SimWriteAlarmFile(opts.watchDir, key, name, date, ref, 0, 0, opts.pickupWaitSec * 1000);
  if (written != 0) {
    SimLog("alarm %d ref %s: master-alarm file %s in %s", key, ref,
           written < 0 ? "cannot be written" : "not taken by the controller", opts.watchDir);
    return -1;
  }
  // The slave received the same alarm and asks about it without knowing the reference, once
  // the controller has read the file.
  if (SimSleep(500) != 0) return -1;
  // The first question carries X instead of the reference; only WAIT with this alarm's own
  // reference lets the play go on.
  snprintf(text, sizeof text, "%d\rX\rQUERY", key);
  Printable(text, shown, sizeof shown);
  if (Ask(opts, text, word, sizeof word, answerRef, sizeof answerRef) != 0) {
    SimLog("alarm %d ref %s: slave got no answer to %s", key, ref, shown);
    return -1;
  }
  SimLog("alarm %d ref %s: slave asked %s, answer %s %s", key, ref, shown, word, answerRef);
  if (strcmp(word, "WAIT") != 0 || strcmp(answerRef, ref) != 0) return 1;

  // The result table appears only after resultDelaySec, so the controller has to keep answering
  // WAIT until then.
  if (SimSleep(opts.resultDelaySec * 1000) != 0) return -1;
  if (SimWriteResultTable(opts.dbDir, ref, outcome) != 0) {
    SimLog("alarm %d ref %s: cannot write the result table in %s", key, ref, opts.dbDir);
    return -1;
  }
  if (outcome != SIM_NO_DATABASE) {
    SimLog("alarm %d ref %s: result table %s/%s.dbf written", key, ref, opts.dbDir, ref);
  }

  snprintf(text, sizeof text, "%d\r%s\rQUERY", key, ref);
  Printable(text, shown, sizeof shown);
  // Asks every askEverySec until the answer is no longer WAIT or giveUpSec has passed: 60 s and 5
  // s give at most 12 questions; a final WAIT is caught below and gives 1.
  for (int waited = 0; waited < opts.giveUpSec * 1000; waited += opts.askEverySec * 1000) {
    if (Ask(opts, text, word, sizeof word, answerRef, sizeof answerRef) != 0) {
      SimLog("alarm %d ref %s: slave got no answer to %s", key, ref, shown);
      return -1;
    }
    if (strcmp(word, "WAIT") != 0) break;
    if (SimSleep(opts.askEverySec * 1000) != 0) return -1;
  }
  SimLog("alarm %d ref %s: slave asked %s, answer %s %s", key, ref, shown, word, answerRef);
  // Success expects OK; failure and a missing table both expect KO.
  int asExpected = outcome == SIM_SUCCESS ? !strcmp(word, "OK") : !strcmp(word, "KO");
  if (strcmp(word, "OK") != 0 && strcmp(word, "KO") != 0) return 1;

  // The master succeeded: the slave cancels its own alarm; it failed: the slave starts it.
  const char* report = !strcmp(word, "OK") ? "CANCELED" : "STARTED";
  snprintf(text, sizeof text, "%d\r%s\r%s", key, ref, report);
  Printable(text, shown, sizeof shown);
  char reply[64];
  // Only -1 ends the play; -2 is accepted because a report may get no answer.
  if (SimExchange(opts, text, reply, sizeof reply) == -1) return -1;
  SimLog("alarm %d ref %s: slave reported %s%s%s", key, ref, shown, reply[0] ? ", answer " : "",
         reply);
  return asExpected ? 0 : 1;
}

// Drops a type 2 file with Status 10, then 4 s later one for the same reference with the final
// status, 11 or 13; returns 0 only when both files were picked up.
int SimPlaySlaveAlarm(const SimOptions& opts, int key, int finalStatus) {
  char ref[16], date[32], name[80];
  SimNewReference(ref, sizeof ref);
  SimDateText(date, sizeof date);
  snprintf(name, sizeof name, "Demo slave alarm");
  int waitMs = opts.pickupWaitSec * 1000;
  if (SimWriteAlarmFile(opts.watchDir, key, name, date, ref, 2, 10, waitMs) != 0) return -1;
  SimLog("alarm %d ref %s: slave alarm started %s, waiting for the master (file with Status 10)",
         key, ref, date);
  if (SimSleep(4000) != 0) return -1;
  if (SimWriteAlarmFile(opts.watchDir, key, name, date, ref, 2, finalStatus, waitMs) != 0) {
    return -1;
  }
  SimLog("alarm %d ref %s: slave alarm, master %s (file with Status %d)", key, ref,
         finalStatus == 11 ? "succeeded, local alarm cancelled" : "failed, local alarm started",
         finalStatus);
  return 0;
}

// The key is never written to an alarm file; NR gives 0, another answer 1 and no answer -1.
int SimAskUnknownAlarm(const SimOptions& opts, int key) {
  char text[64], word[16], ref[48], shown[128];
  snprintf(text, sizeof text, "%d\rX\rQUERY", key);
  Printable(text, shown, sizeof shown);
  if (Ask(opts, text, word, sizeof word, ref, sizeof ref) != 0) {
    SimLog("alarm %d: slave got no answer to %s", key, shown);
    return -1;
  }
  SimLog("alarm %d: slave asked about an alarm the master never had: %s, answer %s %s", key, shown,
         word, ref);
  return strcmp(word, "NR") == 0 ? 0 : 1;
}
