// Launching the alarm server's starter: straight from PATH without waiting, or through the
// command interpreter with a bounded wait; a reaper thread collects every child that ends
// while nobody waits for it.
#include "platform/proc/launch.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket_library.h"
#include "platform/sys/shutdown.h"

extern char** environ;

namespace {

// How often the reaper looks at children it has no process descriptor for.
constexpr int kReaperPollMs = 200;

// A descriptor that becomes readable when the child ends (-1 where the kernel has none).
int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reaps pid if it has ended. true when it is gone (reaped now, or not our child any more).
bool ReapIfEnded(pid_t pid, int* status) {
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // ECHILD: nothing left to reap
  }
}

// The children nobody waits for, and the thread that reaps each one when it ends. Never
// destroyed: the thread runs until the process ends.
class Reaper {
 public:
  void Add(pid_t pid, int pidFd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (wakeFd_ < 0) {
      wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      std::thread([this] { Run(); }).detach();
    }
    children_.push_back({pid, pidFd});
    uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(children_.size());
  }

 private:
  struct Child {
    pid_t pid;
    int pidFd;  // -1: looked at every kReaperPollMs
  };

  void Run() {
    for (;;) {
      std::vector<pollfd> fds;
      bool blind = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        fds.push_back({wakeFd_, POLLIN, 0});
        for (const Child& c : children_) {
          if (c.pidFd >= 0) fds.push_back({c.pidFd, POLLIN, 0});
          blind = blind || c.pidFd < 0;
        }
      }
      if (poll(fds.data(), fds.size(), blind ? kReaperPollMs : -1) < 0 && errno != EINTR)
        std::this_thread::sleep_for(std::chrono::milliseconds(kReaperPollMs));
      uint64_t count;
      while (read(fds[0].fd, &count, sizeof count) > 0) {
      }
      ReapEnded();
    }
  }
  void ReapEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < children_.size();) {
      int status = 0;
      if (!ReapIfEnded(children_[i].pid, &status)) {
        ++i;
        continue;
      }
      if (children_[i].pidFd >= 0) close(children_[i].pidFd);
      children_[i] = children_.back();
      children_.pop_back();
    }
  }

  std::mutex mutex_;
  int wakeFd_ = -1;
  std::vector<Child> children_;
};

Reaper& TheReaper() {
  static Reaper* reaper = new Reaper;
  return *reaper;
}

// Spawns argv[0] (searched on PATH when search is set) with an empty signal mask and every
// signal at its default disposition: the controller blocks its stop signals and ignores
// SIGPIPE, and a starter must not inherit either. The child's pid, or -1 with errno set.
pid_t Spawn(char* const argv[], bool search) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = search ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv, environ)
                  : posix_spawn(&pid, argv[0], nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// The shell's way of telling how a child ended.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kLaunchFailed;
}

// Waits up to waitMs for pid to end (shutdown cuts it short). true with *status when it ended.
bool WaitForChild(pid_t pid, int pidFd, int waitMs, int* status) {
  if (pidFd >= 0) {
    if (WaitReadable(pidFd, waitMs) != 1) return false;
    return ReapIfEnded(pid, status);
  }
  for (int waited = 0;; waited += 50) {
    if (ReapIfEnded(pid, status)) return true;
    if ((waitMs >= 0 && waited >= waitMs) || WaitForShutdown(50)) return false;
  }
}

}  // namespace

bool StartProgram(const char* commandLine) {
  if (!commandLine) return false;
  std::istringstream words(commandLine);
  std::vector<std::string> args;
  for (std::string w; words >> w;) args.push_back(w);
  if (args.empty()) return false;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = Spawn(argv.data(), true);
  if (pid < 0) return false;
  TheReaper().Add(pid, OpenProcessFd(pid));
  return true;
}

int RunShellCommand(const char* commandLine, int waitMs) {
  if (!commandLine) return kLaunchFailed;
  const char* argv[] = {"/bin/sh", "-c", commandLine, nullptr};
  pid_t pid = Spawn(const_cast<char* const*>(argv), false);
  if (pid < 0) return kLaunchFailed;
  int pidFd = OpenProcessFd(pid);
  int status = 0;
  if (!WaitForChild(pid, pidFd, waitMs, &status)) {
    TheReaper().Add(pid, pidFd);
    return kLaunchStillRunning;
  }
  if (pidFd >= 0) close(pidFd);
  int code = ExitCode(status);
  // POSIX shells: 127 the command was not found, 126 it was found but could not be run.
  return code == 126 || code == 127 ? kLaunchFailed : code;
}

int UnreapedChildCount() {
  return TheReaper().Count();
}
