// Event log lines that a client can repeat at will, folded so that nobody can flood the log:
// within a window, the first lines of the same text for the same client are written and the
// further ones counted, and one line reports the count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogFold {
 public:
  // Message of the line that reports count further lines for client; it is written with the
  // number and source of the lines it counts.
  using CountText = std::string (*)(uint32_t client, int count);

  // Windows last windowSeconds, from the first line of a key (client, number, source, message).
  // In a window the first linesPerWindow lines of a key are written and further ones counted;
  // a window that ends with more than linesPerWindow lines is followed at once by the next one,
  // in which every line of the key is counted, so a flood that goes on costs one count line per
  // window. A window that ends with fewer lines ends the key. At most maxKeys keys are kept: a
  // new key when full pushes out the one whose last line is oldest, after its count is written.
  // Time is the injected clock's (GetEnv()), in seconds.
  LogFold(int windowSeconds, int linesPerWindow, size_t maxKeys, CountText countText);
  LogFold(const LogFold&) = delete;
  LogFold& operator=(const LogFold&) = delete;

  // Writes the line (WriteLog) or counts it. Before a line of client that is written, counts
  // pending for the client's other lines are written first (once per window each), so that they
  // stand before what the client did next. Writes windows' counts that are due first.
  void Write(uint32_t client, const char* message, int number, const char* source);
  // The client did something else (a request of its own): its pending counts are written now,
  // once per window each; repeats later in the same window are counted for the window's end.
  void WriteCountsOf(uint32_t client);
  // Writes the counts of windows that are over and forgets keys that are done. Cheap when
  // nothing is due.
  void WriteDue();
  // Writes every pending count and forgets every key (the end of the server).
  void WriteAll();
  // Seconds until the next window ends (0 when one is over), -1 when no key is kept.
  int SecondsUntilDue();
  // Keys kept.
  size_t Keys();

 private:
  using Key = std::pair<uint32_t, std::string>;  // client; number, source and message
  struct Window {
    time_t start = 0;
    int lines = 0;          // lines of the key in this window, written or counted
    int counted = 0;        // lines counted and not yet reported
    bool folding = false;   // every line is counted (the window before was over full)
    bool reported = false;  // a count was written before the window's end
    time_t lastLine = 0;
    int number = 0;
    std::string source;
  };
  struct Line {
    std::string message;
    int number;
    std::string source;
  };
  // These run under mutex_ and collect the lines to write into out.
  void EndWindows(time_t now, std::vector<Line>* out);
  void ReportCount(const Key& key, Window& w, std::vector<Line>* out);
  void ReportCountsOf(uint32_t client, const Key* except, std::vector<Line>* out);
  void MakeRoom(std::vector<Line>* out);
  // Writes collected lines, outside mutex_ (a log write may take a second when the log
  // directory is missing; other threads must not wait for it).
  static void WriteLines(const std::vector<Line>& lines);

  const int windowSeconds_;
  const int linesPerWindow_;
  const size_t maxKeys_;
  const CountText countText_;
  std::mutex mutex_;
  std::map<Key, Window> windows_;
  time_t nextEnd_ = 0;  // the earliest end of a window kept (when windows_ is not empty)
  time_t lastNow_ = 0;  // the clock at the last look, to notice a clock set back
};
