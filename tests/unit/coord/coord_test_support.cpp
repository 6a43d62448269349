// Shared helpers of the coordination tests: fake clock, temporary directories, log reading.
#include "coord_test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "coord/tcp_transport.h"
#include "core/event_log.h"
#include "platform/sys/shutdown.h"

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

int ConnectOnce(int port) {
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  timeval limit = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

int ConnectLoopback(int port) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int fd = ConnectOnce(port);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string SendAndRead(int fd, const std::string& bytes) {
  if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[1024];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
    reply.append(buf, static_cast<size_t>(n));
  return reply;
}

Exchange Talk(int port, const std::string& bytes) {
  Exchange ex;
  int fd = ConnectLoopback(port);
  if (fd < 0) return ex;
  ex.connected = true;
  ex.reply = SendAndRead(fd, bytes);
  close(fd);
  return ex;
}

std::string WithNul(const std::string& text) {
  return text + std::string(1, '\0');
}
