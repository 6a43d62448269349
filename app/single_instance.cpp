// The single-instance claim on an abstract local socket, and its listener that relays
// "come to the front" requests of later starts.
#include "app/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/net/socket_library.h"
#include "platform/sys/unique_fd.h"

namespace {
std::atomic<void (*)()> g_bringToFront{nullptr};
std::atomic<StatusRequestHandler> g_statusHandler{nullptr};

// How long the listener waits for a request line: a second start sends nothing and closes at
// once; a client that neither writes nor closes holds the listener no longer than this.
constexpr int kRequestWaitMs = 2000;
constexpr const char* kStatusRequest = "status ";
constexpr size_t kRequestMax = 64;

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

// Reads what the client sends up to its first newline, its close or the wait's end.
std::string ReadRequestLine(int fd) {
  std::string line;
  char buf[kRequestMax];
  while (line.size() < kRequestMax && line.find('\n') == std::string::npos) {
    if (WaitReadable(fd, kRequestWaitMs) != 1) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

void SendAll(int fd, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Only the controller's own user and root may see its state.
bool MayAsk(int fd, uid_t* asking) {
  ucred cred = {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  *asking = cred.uid;
  return cred.uid == 0 || cred.uid == geteuid();
}

void AnswerStatus(int fd, const std::string& kind) {
  uid_t asking = 0;
  int code = 1;
  std::string output;
  if (!MayAsk(fd, &asking)) {
    code = kStatusRefusedCode;
    output = "dedurevad: status refused: only the controller's own user (uid " +
             std::to_string(geteuid()) + ") and root may ask (you are uid " +
             std::to_string(asking) + ")\n";
  } else if (StatusRequestHandler handler = g_statusHandler.load()) {
    output = handler(kind, &code);
  } else {
    output = "dedurevad: this program gives no status\n";
  }
  SendAll(fd, kStatusAnswerHead + std::to_string(code) + "\n" + output);
}

// Runs for the life of the process with the claim's socket.
void ListenForLaterStarts(UniqueFd claim) {
  for (;;) {
    if (WaitReadable(claim.Get(), -1) != 1) return;  // shutdown
    UniqueFd client(accept4(claim.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.IsOpen()) continue;
    std::string request = ReadRequestLine(client.Get());
    if (request.compare(0, strlen(kStatusRequest), kStatusRequest) == 0) {
      AnswerStatus(client.Get(), request.substr(strlen(kStatusRequest)));
      continue;
    }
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

void SetBringToFrontHandler(void (*handler)()) {
  g_bringToFront = handler;
}

void SetStatusRequestHandler(StatusRequestHandler handler) {
  g_statusHandler = handler;
}

AskResult AskRunningController(const std::string& windowsDir, const std::string& kind,
                               int timeoutMs, int* code, std::string* output) {
  sockaddr_un addr;
  socklen_t len = InstanceAddress(windowsDir, &addr);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.IsOpen() || connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0)
    return ASK_NO_CONTROLLER;
  SendAll(fd.Get(), kStatusRequest + kind + "\n");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string answer;
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || WaitReadable(fd.Get(), static_cast<int>(left)) != 1) return ASK_UNREADABLE;
    ssize_t n = recv(fd.Get(), buf, sizeof buf, 0);
    if (n < 0) return ASK_UNREADABLE;
    if (n == 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  size_t headLen = strlen(kStatusAnswerHead);
  size_t newline = answer.find('\n');
  if (answer.compare(0, headLen, kStatusAnswerHead) != 0 || newline == std::string::npos)
    return ASK_UNREADABLE;
  char* end_ = nullptr;
  std::string number = answer.substr(headLen, newline - headLen);
  long value = strtol(number.c_str(), &end_, 10);
  if (number.empty() || *end_ != '\0' || value < 0 || value > 255) return ASK_UNREADABLE;
  *code = static_cast<int>(value);
  *output = answer.substr(newline + 1);
  return ASK_ANSWERED;
}
