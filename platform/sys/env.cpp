// The real environment (clock, sleeper, processes, files) and the process-wide choice between it
// and a test's fake.
#include "platform/sys/env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/fs/file_search.h"
#include "platform/proc/launch.h"
#include "platform/sys/shutdown.h"
#include "platform/sys/unique_fd.h"

// localtime_r fills the caller's out rather than a shared static buffer, so workers on several
// threads can break times down at once.
void Env::LocalTime(time_t t, struct tm* out) {
  localtime_r(&t, out);
}

// steady_clock's epoch is unspecified, so only differences between two readings carry meaning.
long long Env::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

time_t RealEnv::Now() {
  return time(nullptr);
}

// WaitForShutdown is true when shutdown was requested, so the negation gives true only for a full
// pause; ms of zero or less returns at once.
bool RealEnv::Sleep(int ms) {
  return !WaitForShutdown(ms);
}

bool RealEnv::LaunchNoWait(const char* commandLine) {
  return StartProgram(commandLine);
}

int RealEnv::RunCommandAndWait(const char* commandLine, int waitMs) {
  return RunShellCommand(commandLine, waitMs);
}

bool RealEnv::FileStatus(const std::string& path, FileInfo* info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *info = FileInfo();
  info->isDirectory = S_ISDIR(st.st_mode);
  info->isRegular = S_ISREG(st.st_mode);
  info->size = st.st_size;
  // The nanoseconds let two changes within the same second be told apart.
  info->modified = st.st_mtim.tv_sec;
  info->modifiedNs = st.st_mtim.tv_nsec;
  info->device = st.st_dev;
  info->inode = st.st_ino;
  return true;
}

bool RealEnv::RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

int RealEnv::FindFiles(const std::string& dir, const char* suffix,
                       std::vector<std::string>* names) {
  return FindFilesWithSuffix(dir.c_str(), suffix, names);
}

bool RealEnv::MakeDirectory(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0;
}

FileRead RealEnv::ReadFile(const std::string& path, std::string* content) {
  content->clear();
  // O_CLOEXEC keeps the descriptor out of launched children, and UniqueFd closes it on every
  // return below.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // errno is read straight after the failed open: ENOENT is kMissing, any other cause (such as
  // EACCES) kUnreadable.
  if (!file.IsOpen()) return errno == ENOENT ? FileRead::kMissing : FileRead::kUnreadable;
  char chunk[8192];
  ssize_t n;
  // EINTR retries the read; end of file (0) or any other error ends the loop.
  for (;;) {
    n = read(file.Get(), chunk, sizeof chunk);
    if (n > 0)
      content->append(chunk, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  // n is 0 only when the loop stopped at end of file; after an error the partial content is
  // discarded.
  if (n == 0) return FileRead::kRead;
  content->clear();
  return FileRead::kUnreadable;
}

namespace {
RealEnv g_realEnv;
std::atomic<Env*> g_env{&g_realEnv};
}  // namespace

Env* GetEnv() {
  return g_env.load();
}

void SetEnv(Env* env) {
  // Passing nullptr puts the real environment back.
  g_env.store(env ? env : &g_realEnv);
}
