// Choosing free ports for the tests' servers, and finding out who listens on one.
#include "tests/support/free_port.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace {

// Below this the tests choose their ports; above it lie the registered ports of the machine.
constexpr int kLowestTestPort = 20000;

// The first port the kernel hands to outgoing connections (32768 unless set otherwise).
int FirstEphemeralPort() {
  int low = 32768, high = 60999;
  if (FILE* f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
    fclose(f);
  }
  return low > kLowestTestPort + 1000 ? low : kLowestTestPort + 1000;
}

// A socket bound to port on every local address; -1 when the port is taken.
int BindAny(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

bool CanBind(int port) {
  int fd = BindAny(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The socket inodes of the listening IPv4 sockets on port in the network namespace of pid.
std::set<std::string> ListeningInodes(pid_t pid, int port) {
  std::set<std::string> inodes;
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);  // "sl local_address rem_address st ... inode"
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    size_t colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;
    if (strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.insert(inode);
  }
  return inodes;
}

}  // namespace

int FreePort() {
  thread_local std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  std::uniform_int_distribution<int> pick(kLowestTestPort, FirstEphemeralPort() - 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int port = pick(random);
    if (CanBind(port)) return port;
  }
  return 0;
}

int HoldFreePort(int* port) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    *port = FreePort();
    int fd = BindAny(*port);
    if (fd < 0) continue;
    if (listen(fd, 4) == 0) return fd;
    close(fd);
  }
  return -1;
}

int HoldClosedPort(int* port) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    *port = FreePort();
    int fd = BindAny(*port);
    if (fd >= 0) return fd;
  }
  return -1;
}

bool ListensOn(pid_t pid, int port) {
  const std::set<std::string> inodes = ListeningInodes(pid, port);
  if (inodes.empty()) return false;
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(fdDir.c_str());
  if (!fds) return false;
  bool found = false;
  while (dirent* e = readdir(fds)) {
    char target[128];
    ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    std::string link = target;  // "socket:[inode]"
    if (link.rfind("socket:[", 0) == 0 && inodes.count(link.substr(8, link.size() - 9))) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}
