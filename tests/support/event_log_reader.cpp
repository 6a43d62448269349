// Reading the event log files of a log directory for the tests.
#include "tests/support/event_log_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The head is exactly 22 characters only when every field has full width, with two digits and a
// four-digit year. LogLineTime requires the scan to end here, so a head with a one-digit field is
// not treated as a time.
constexpr size_t kTimeHeadLength = 22;  // "DD.MM.YYYY, hh:mm:ss, "

// Errors go to ec, so a missing or unreadable dir yields an empty list instead of an exception.
// Sorting the paths gives the name order that both readers rely on.
std::vector<std::filesystem::path> LogFiles(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec))
    if (item.path().extension() == ".log") files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string ReadEventLogText(const std::string& dir) {
  std::string all;
  for (const auto& file : LogFiles(dir)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

std::vector<std::string> ReadEventLog(const std::string& dir) {
  std::vector<std::string> lines;
  for (const auto& file : LogFiles(dir)) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t start = 0;
    // Only CR LF ends a line, and start skips both bytes. Text after the last CR LF is never
    // pushed, which drops a half-written last line.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string WithoutTime(const std::string& line) {
  // LogLineTime returns -1 unless the head parsed and used exactly kTimeHeadLength characters, so
  // the cut never falls inside a message.
  return LogLineTime(line) >= 0 && line.size() >= kTimeHeadLength ? line.substr(kTimeHeadLength)
                                                                  : line;
}

std::vector<std::string> WithoutTimes(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(WithoutTime(line));
  return out;
}

time_t LogLineTime(const std::string& line) {
  struct tm t = {};
  int used = 0;
  if (sscanf(line.c_str(), "%2d.%2d.%4d, %2d:%2d:%2d, %n", &t.tm_mday, &t.tm_mon, &t.tm_year,
             &t.tm_hour, &t.tm_min, &t.tm_sec, &used) != 6 ||
      used != static_cast<int>(kTimeHeadLength))
    return -1;
  // struct tm counts months from 0 and years from 1900, so month 1 becomes 0 and year Y becomes
  // Y-1900. timegm then reads the fields as UTC whatever TZ says.
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  return timegm(&t);
}

// This is a substring match anywhere in the line, the time head included.
int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

void ClearEventLog(const std::string& dir) {
  std::error_code ec;
  // Removal errors are swallowed through ec, and files without the .log extension stay.
  for (const auto& file : LogFiles(dir)) std::filesystem::remove(file, ec);
}
