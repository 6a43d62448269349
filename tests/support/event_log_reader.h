// The event log as tests read it: every line of the day files of a log directory, whole or
// without its date and time, the time a line carries, and emptying the directory again.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Every line of every "*.log" file of dir, file after file in the order of their names, without
// its CR LF. Lines are split at CR LF only, so a message may hold a CR of its own; a last line
// without CR LF (half written) is left out. Empty when dir holds no log.
std::vector<std::string> ReadEventLog(const std::string& dir);
// The raw text of the same files, one after the other.
std::string ReadEventLogText(const std::string& dir);
// A line without its "DD.MM.YYYY, hh:mm:ss, " head: "number, source, message". A line without
// that head is returned as it is.
std::string WithoutTime(const std::string& line);
std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines);
// Seconds since 1970 of a line's date and time read as UTC (the controllers of the end-to-end
// tests run with TZ=UTC); -1 when the line does not begin with them.
time_t LogLineTime(const std::string& line);
// How many lines of lines contain text.
int CountLines(const std::vector<std::string>& lines, const std::string& text);
// Removes the log files of dir.
void ClearEventLog(const std::string& dir);
