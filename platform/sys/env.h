// The one seam between the controller and the operating system, as leveldb's Env: the clock and
// sleeping, launching the alarm server's starter, and the file operations the workers use. Every
// worker takes it from GetEnv(); tests hand in a fake one, so that minutes of behaviour run in
// milliseconds and faults the machine cannot make on demand (a launch that fails, a starter that
// hangs, a file that vanishes, a file that cannot be read) can be injected.
#pragma once

#include <ctime>
#include <string>
#include <vector>

// Results of RunCommandAndWait besides the shell's exit status (0 to 255).
constexpr int kLaunchFailed = -1;        // the command could not be started
constexpr int kLaunchStillRunning = -2;  // still running when the wait ended (left running)

// A file's status, as far as the workers look at it.
struct FileInfo {
  bool isDirectory = false;
  bool isRegular = false;
  long long size = 0;
  time_t modified = 0;  // modification time, whole seconds
  long modifiedNs = 0;  // and its nanoseconds
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// What reading a whole file found.
enum class FileRead { kRead, kMissing, kUnreadable };

class Env {
 public:
  virtual ~Env() = default;

  // Calendar time in whole seconds since 1 January 1970.
  virtual time_t Now() = 0;
  // Breaks t down into local time (the process's time zone).
  virtual void LocalTime(time_t t, struct tm* out);
  // Pauses ms milliseconds; returns early (false) when shutdown has been requested.
  virtual bool Sleep(int ms) = 0;
  // Milliseconds of a clock that only goes forward (not the calendar: setting the date does not
  // move it), for the bounds of the workers' steps.
  virtual long long MonotonicMs();

  // Runs the command line's words as a program found on PATH with the rest as its arguments,
  // without a shell, and does not wait for it (it is reaped when it ends). false when it could
  // not be started.
  virtual bool LaunchNoWait(const char* commandLine) = 0;
  // Hands the command line to /bin/sh -c and waits at most waitMs milliseconds (negative: no
  // limit; shutdown also ends the wait). The shell's exit status (128 plus the signal's number
  // for a signal), kLaunchFailed when it could not be started or could not run the command
  // (exit status 126 or 127), or kLaunchStillRunning: the command then goes on undisturbed and
  // is reaped when it ends. Every child starts with an empty signal mask and default dispositions.
  virtual int RunCommandAndWait(const char* commandLine, int waitMs) = 0;

  // The status of path (links followed). false when it cannot be had (missing, not reachable).
  virtual bool FileStatus(const std::string& path, FileInfo* info) = 0;
  // Removes the file. false when it could not be removed.
  virtual bool RemoveFile(const std::string& path) = 0;
  // Fills names with the regular files of dir whose name ends in suffix (".zqm"), compared
  // without regard to case, in the order the directory lists them. The count, or -1 when dir
  // cannot be read (names is then empty).
  virtual int FindFiles(const std::string& dir, const char* suffix,
                        std::vector<std::string>* names) = 0;
  // Makes the directory (one level, mode 0777 less the umask). false when it could not be made.
  virtual bool MakeDirectory(const std::string& path) = 0;
  // Reads the whole file into content (empty unless kRead). A file that exists but cannot be
  // read, or fails part-way, is kUnreadable, never a short kRead.
  virtual FileRead ReadFile(const std::string& path, std::string* content) = 0;
};

// The operating system itself: the real clock, a sleep that shutdown cuts short, real processes
// and files.
class RealEnv : public Env {
 public:
  time_t Now() override;
  bool Sleep(int ms) override;
  bool LaunchNoWait(const char* commandLine) override;
  int RunCommandAndWait(const char* commandLine, int waitMs) override;
  bool FileStatus(const std::string& path, FileInfo* info) override;
  bool RemoveFile(const std::string& path) override;
  int FindFiles(const std::string& dir, const char* suffix,
                std::vector<std::string>* names) override;
  bool MakeDirectory(const std::string& path) override;
  FileRead ReadFile(const std::string& path, std::string* content) override;
};

// The process-wide environment: RealEnv unless a test installed another one.
Env* GetEnv();
// Installs env (nullptr: back to the real one). Call before any thread uses GetEnv().
void SetEnv(Env* env);
