// The event log: one line per call appended to the day's file "dedurevad_DDMM.log" in the log
// directory, format "DD.MM.YYYY, hh:mm:ss, number, source, message" with CR LF. When stderr is a
// journal stream, each line also goes there as "<priority>number, source, message".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Directory prefix of the log files, a Windows path ("log\" by default, set by the settings).
void SetLogDirectory(const char* windowsDir);

// Appends one whole line. If the file cannot be opened it tries 100 more times 10 ms apart,
// then drops the line silently. On a journal stream the line is written there first (also when
// the file cannot be opened).
void WriteLog(const char* message, int number, const char* source);
// The syslog priority of a line on the journal stream, by the beginning of its message: 3 (err)
// for failures of the controller's own work, 4 (warning) for what a peer or client did wrong
// and for lost watchdog answers, 6 (info) for everything else.
int JournalPriority(const char* message);
// Copies a peer's text into buf (cut to fit) as it may stand in a log line: control characters
// other than CR become '?', so that a peer can neither break nor forge log lines.
void CopyForLog(const char* text, char* buf, size_t size);
// printf-style convenience: formats into storage of the caller's thread, then WriteLog.
void WriteLogF(int number, const char* source, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// How many of the newest lines the log keeps in memory for the status document.
constexpr int kRecentLogLines = 10;
// The newest lines WriteLog was given (up to kRecentLogLines, oldest first), each as it stands
// in the file without CR LF, whether or not the file could be written.
std::vector<std::string> RecentLogLines();
