// The daily event log. Each call opens the day's file for appending, writes its one line with a
// single write (so lines of concurrent writers never interleave) and closes it again.
#include "core/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/paths/paths.h"
#include "platform/sys/env.h"
#include "platform/sys/service_manager.h"
#include "platform/sys/unique_fd.h"

namespace {
std::mutex g_dirMutex;
std::string g_logDir = "log\\";

std::mutex g_recentMutex;
std::deque<std::string> g_recent;

void Remember(std::string line) {
  std::lock_guard<std::mutex> lock(g_recentMutex);
  g_recent.push_back(std::move(line));
  if (g_recent.size() > kRecentLogLines) g_recent.pop_front();
}

std::string LogDirectory() {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  return g_logDir;
}

// The one table of journal priorities: the first rule whose text begins the message counts.
struct JournalPriorityRule {
  const char* prefix;
  int priority;
};
constexpr int kPriorityErr = 3, kPriorityWarning = 4, kPriorityInfo = 6;
constexpr JournalPriorityRule kJournalPriorities[] = {
    // The controller's own work failed: an alarm not confirmed or failed, a result table that
    // does not open, a connect, read, write or launch that failed, a port it cannot listen on,
    // a worker that hangs.
    {"ERROR", kPriorityErr},
    {"Failed to ", kPriorityErr},
    {"Can't listen to port", kPriorityErr},
    {"Wait for connection failed", kPriorityErr},
    {"No progress from ", kPriorityErr},
    // A peer or client did something wrong, or a watched server did not answer.
    {"Read failed", kPriorityWarning},
    {"Watchdog not acknowledged", kPriorityWarning},
    {"Level for alarm loss counter", kPriorityWarning},
    {"WatchDog Alarm", kPriorityWarning},
    {"Connection from ", kPriorityWarning},
    {"Last message repeated", kPriorityWarning},
};

// "<priority>number, source, message" and a newline, as one write; line breaks inside become
// blanks, so that one event stays one journal entry.
void WriteToJournal(const char* message, int number, const char* source) {
  std::string line = "<" + std::to_string(JournalPriority(message)) + ">" + std::to_string(number) +
                     ", " + (source ? source : "") + ", " + (message ? message : "");
  for (char& c : line)
    if (c == '\n') c = ' ';
  line += '\n';
  ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  (void)n;
}
}  // namespace

int JournalPriority(const char* message) {
  if (!message) return kPriorityInfo;
  for (const JournalPriorityRule& rule : kJournalPriorities)
    if (strncmp(message, rule.prefix, strlen(rule.prefix)) == 0) return rule.priority;
  return kPriorityInfo;
}

void SetLogDirectory(const char* windowsDir) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  g_logDir = windowsDir ? windowsDir : "";
}

void WriteLog(const char* message, int number, const char* source) {
  Env* env = GetEnv();
  struct tm t;
  env->LocalTime(env->Now(), &t);

  char name[32];
  snprintf(name, sizeof name, "dedurevad_%02d%02d.log", t.tm_mday, t.tm_mon + 1);
  std::string path = JoinPath(WindowsToPosixPath(LogDirectory().c_str()), name);

  char head[64];
  snprintf(head, sizeof head, "%02d.%02d.%d, %02d:%02d:%02d, %d, ", t.tm_mday, t.tm_mon + 1,
           t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, number);
  std::string line = head;
  line += source ? source : "";
  line += ", ";
  line += message ? message : "";
  Remember(line);
  line += "\r\n";

  if (StderrIsJournalStream()) WriteToJournal(message, number, source);
  UniqueFd file;
  for (int attempt = 0; attempt <= 100 && !file.IsOpen(); ++attempt) {
    if (attempt > 0) usleep(10000);
    file.Reset(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }
  if (!file.IsOpen()) return;
  ssize_t n = write(file.Get(), line.data(), line.size());
  (void)n;
}

std::vector<std::string> RecentLogLines() {
  std::lock_guard<std::mutex> lock(g_recentMutex);
  return std::vector<std::string>(g_recent.begin(), g_recent.end());
}

void WriteLogF(int number, const char* source, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  WriteLog(message, number, source);
}

void CopyForLog(const char* text, char* buf, size_t size) {
  if (size == 0) return;
  snprintf(buf, size, "%s", text ? text : "");
  for (char* p = buf; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c < 0x20 && c != '\r') || c == 0x7f) *p = '?';
  }
}
