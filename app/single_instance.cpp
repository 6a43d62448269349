// The single-instance claim on an abstract local socket, and its listener that relays
// "come to the front" requests of later starts.
#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/net/socket_library.h"
#include "platform/sys/unique_fd.h"

namespace {
std::atomic<void (*)()> g_bringToFront{nullptr};

// Abstract socket address: "\0dedurevad:" and the directory's real path (hashed when long).
socklen_t InstanceAddress(const std::string& windowsDir, sockaddr_un* addr) {
  char real[PATH_MAX];
  std::string dir = realpath(windowsDir.c_str(), real) ? real : windowsDir;
  std::string name = "dedurevad:" + dir;
  if (name.size() > sizeof addr->sun_path - 2)
    name = "dedurevad#" + std::to_string(std::hash<std::string>{}(dir));
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  memcpy(addr->sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Runs for the life of the process with the claim's socket.
void ListenForLaterStarts(UniqueFd claim) {
  for (;;) {
    if (WaitReadable(claim.Get(), -1) != 1) return;  // shutdown
    UniqueFd client(accept4(claim.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.IsOpen()) continue;
    client.Reset();
    if (auto handler = g_bringToFront.load()) handler();
  }
}
}  // namespace

bool ClaimSingleInstance(const std::string& windowsDir) {
  sockaddr_un addr;
  socklen_t len = InstanceAddress(windowsDir, &addr);
  UniqueFd claim(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!claim.IsOpen()) return true;  // cannot tell: run rather than refuse
  if (bind(claim.Get(), reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      listen(claim.Get(), 4) == 0) {
    std::thread(ListenForLaterStarts, std::move(claim)).detach();
    return true;
  }
  UniqueFd client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (client.IsOpen()) connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), len);
  return false;
}

void SetBringToFrontHandler(void (*handler)()) { g_bringToFront = handler; }
