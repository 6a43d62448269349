// Folding of repeated event log lines per client: windows per (client, line), counts written
// as one line when a window is over, when the client does something else, or at the end.
#include "coord/log_fold.h"

#include <algorithm>
#include <limits>

#include "core/event_log.h"
#include "platform/sys/env.h"

// Values of zero or below are raised to 1, so a window always lasts at least a second and at least
// one line of a key is written.
LogFold::LogFold(int windowSeconds, int linesPerWindow, size_t maxKeys, CountText countText)
    : windowSeconds_(windowSeconds > 0 ? windowSeconds : 1),
      linesPerWindow_(linesPerWindow > 0 ? linesPerWindow : 1),
      maxKeys_(maxKeys > 0 ? maxKeys : 1),
      countText_(countText) {}

// Works in two steps: under mutex_ it settles windows and gathers the lines to write into out,
// then WriteLines writes them after the lock is released.
void LogFold::Write(uint32_t client, const char* message, int number, const char* source) {
  if (message == nullptr) message = "";
  if (source == nullptr) source = "";
  std::vector<Line> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const time_t now = GetEnv()->Now();
    EndWindows(now, &out);
    // The key text is number, source and message joined by newlines, so one message logged with
    // two numbers makes two keys; number 0, source "", message "x" gives "0\n\nx".
    Key key{client, std::to_string(number) + '\n' + source + '\n' + message};
    auto it = windows_.find(key);
    if (it == windows_.end()) {
      // Room is made before the emplace, so windows_ never holds more than maxKeys_ keys.
      if (windows_.size() >= maxKeys_) MakeRoom(&out);
      Window w;
      w.start = now;
      w.number = number;
      w.source = source;
      // A new window ends at now + windowSeconds_, and nextEnd_ is kept at the earliest end of all
      // kept windows.
      if (windows_.empty() || now + windowSeconds_ < nextEnd_) nextEnd_ = now + windowSeconds_;
      it = windows_.emplace(std::move(key), std::move(w)).first;
    }
    Window& w = it->second;
    w.lastLine = now;
    ++w.lines;
    if (!w.folding && w.lines <= linesPerWindow_) {
      // The key's own count is skipped here; it is written when its window ends.
      ReportCountsOf(client, &it->first, &out);
      out.push_back({message, number, source});
    } else {
      ++w.counted;
    }
  }
  WriteLines(out);
}

void LogFold::WriteCountsOf(uint32_t client) {
  std::vector<Line> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EndWindows(GetEnv()->Now(), &out);
    ReportCountsOf(client, nullptr, &out);
  }
  WriteLines(out);
}

void LogFold::WriteDue() {
  std::vector<Line> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EndWindows(GetEnv()->Now(), &out);
  }
  WriteLines(out);
}

void LogFold::WriteAll() {
  std::vector<Line> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, w] : windows_) ReportCount(key, w, &out);
    windows_.clear();
  }
  WriteLines(out);
}

int LogFold::SecondsUntilDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (windows_.empty()) return -1;
  const time_t left = nextEnd_ - GetEnv()->Now();
  return left <= 0 ? 0 : static_cast<int>(std::min<time_t>(left, std::numeric_limits<int>::max()));
}

size_t LogFold::Keys() {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_.size();
}

void LogFold::EndWindows(time_t now, std::vector<Line>* out) {
  if (now < lastNow_) {
    // The clock went back: windows that would now end far in the future end from now on.
    for (auto& [key, w] : windows_) w.start = std::min(w.start, now);
    nextEnd_ = std::min(nextEnd_, now + windowSeconds_);
  }
  lastNow_ = now;
  // nextEnd_ lets this return at once when no window is over.
  if (windows_.empty() || now < nextEnd_) return;
  nextEnd_ = std::numeric_limits<time_t>::max();
  for (auto it = windows_.begin(); it != windows_.end();) {
    Window& w = it->second;
    bool keep = true;
    // The loop catches up after a long gap. With windows of 60 s starting at 0, 15 lines against a
    // limit of 10, and now 130: the count is written and the window moves to start 60 with 0
    // lines; since 130 >= 120 it runs again and, with 0 lines, the key ends.
    while (keep && now >= w.start + windowSeconds_) {
      ReportCount(it->first, w, out);
      // A window over full is followed by one that counts every line; any other ends the key.
      keep = w.lines > linesPerWindow_;
      w.start += windowSeconds_;
      w.lines = 0;
      w.folding = true;
      w.reported = false;
    }
    if (!keep) {
      it = windows_.erase(it);
    } else {
      nextEnd_ = std::min(nextEnd_, w.start + windowSeconds_);
      ++it;
    }
  }
}

void LogFold::ReportCount(const Key& key, Window& w, std::vector<Line>* out) {
  // Nothing was counted, so no count line is written.
  if (w.counted == 0) return;
  out->push_back({countText_(key.first, w.counted), w.number, w.source});
  w.counted = 0;
}

void LogFold::ReportCountsOf(uint32_t client, const Key* except, std::vector<Line>* out) {
  // The map orders keys by client first and the empty string sorts lowest, so lower_bound lands on
  // this client's first key.
  for (auto it = windows_.lower_bound(Key{client, std::string()});
       it != windows_.end() && it->first.first == client; ++it) {
    Window& w = it->second;
    // reported limits this to one early count per window; EndWindows clears it.
    if (&it->first == except || w.reported || w.counted == 0) continue;
    ReportCount(it->first, w, out);
    w.reported = true;
  }
}

void LogFold::MakeRoom(std::vector<Line>* out) {
  auto oldest = windows_.begin();
  for (auto it = windows_.begin(); it != windows_.end(); ++it)
    if (it->second.lastLine < oldest->second.lastLine) oldest = it;
  // This only happens when windows_ is empty.
  if (oldest == windows_.end()) return;
  ReportCount(oldest->first, oldest->second, out);
  windows_.erase(oldest);
}

void LogFold::WriteLines(const std::vector<Line>& lines) {
  for (const Line& line : lines) WriteLog(line.message.c_str(), line.number, line.source.c_str());
}
