// Shared helpers of the coordination tests: fake clock, temporary directories, log reading.
#include "coord_test_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/event_log.h"
#include "platform/sys/shutdown.h"

bool FakeEnv::Sleep(int ms) {
  int i = count_.fetch_add(1);
  if (i < static_cast<int>(sizeof sleeps_ / sizeof sleeps_[0])) sleeps_[i] = ms;
  return !IsShutdownRequested();
}

std::vector<int> FakeEnv::Sleeps() {
  int n = count_.load();
  int cap = static_cast<int>(sizeof sleeps_ / sizeof sleeps_[0]);
  return std::vector<int>(sleeps_, sleeps_ + (n < cap ? n : cap));
}

void FakeEnv::ClearSleeps() {
  count_ = 0;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/coord_test_XXXXXX";
  const char* made = mkdtemp(tmpl);
  path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

void UseLogDirectory(const std::string& dir) {
  SetLogDirectory((dir + "/").c_str());
}

std::vector<std::string> LogLines(const std::string& dir) {
  std::vector<std::string> lines;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
    if (item.path().extension() != ".log") continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = text.substr(start, end - start);
      // "DD.MM.YYYY, hh:mm:ss, " is 22 characters.
      lines.push_back(line.size() >= 22 ? line.substr(22) : line);
    }
  }
  return lines;
}

void ClearLog(const std::string& dir) {
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec))
    if (item.path().extension() == ".log") std::filesystem::remove(item.path(), ec);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}
