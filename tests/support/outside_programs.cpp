// Running outside programs and asking about them for the tests.
#include "tests/support/outside_programs.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  size_t n;
  // The output is read to EOF before pclose, so a talkative command never blocks on a full pipe.
  if (out) out->clear();
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
    if (out) out->append(buf, n);
  }
  int status = pclose(pipe);
  // A command ended by a signal returns -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  RunCommand(command, &out);
  return out;
}

bool HaveProgram(const std::string& program) {
  // The program name is placed unquoted into the shell command.
  return RunCommand("command -v " + program + " >/dev/null 2>&1", nullptr) == 0;
}

bool HavePythonModules(const std::string& modules) {
  std::string imports;
  std::istringstream in(modules);
  for (std::string m; in >> m;) imports += "import " + m + ";";
  // Each word becomes its own import, so "yaml json" runs "import yaml;import json;".
  return RunCommand("/usr/bin/python3 -c '" + imports + "' >/dev/null 2>&1", nullptr) == 0;
}

bool OtherProcessCanLock(const std::string& path) {
  // The child is needed because a process never conflicts with its own fcntl locks. The child
  // tries a non-blocking write lock, where l_len 0 covers the whole file, and reports the result
  // only through its exit status.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
