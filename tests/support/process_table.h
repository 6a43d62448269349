// The children of a process as /proc shows them, for tests that check that no child is left a
// zombie.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct ChildProcess {
  pid_t pid;
  char state;  // 'Z' for a zombie
};

// Every process whose parent is parent (read from /proc/<pid>/stat).
inline std::vector<ChildProcess> ChildrenOf(pid_t parent) {
  std::vector<ChildProcess> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    FILE* f = fopen(("/proc/" + std::string(e->d_name) + "/stat").c_str(), "r");
    if (!f) continue;
    char line[1024] = "";
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const char* close = strrchr(line, ')');
    char state = 0;
    int ppid = 0;
    if (close && sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back({static_cast<pid_t>(pid), state});
  }
  closedir(proc);
  return children;
}

// The zombies among the children of parent.
inline std::vector<pid_t> ZombieChildrenOf(pid_t parent) {
  std::vector<pid_t> zombies;
  for (const ChildProcess& c : ChildrenOf(parent))
    if (c.state == 'Z') zombies.push_back(c.pid);
  return zombies;
}
