// The request server's gate: AllowedClients checked for every connection, refusals logged once
// per client an hour, failure lines folded per client and line.
#include "coord/client_gate.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "core/allowed_clients.h"
#include "core/ini_keys.h"
#include "core/settings.h"
#include "platform/sys/shutdown.h"

namespace {

// The client argument is ignored, so every folded failure line gets the same summary text.
std::string RepeatedText(uint32_t, int count) {
  char text[64];
  snprintf(text, sizeof text, "Last message repeated %d times", count);
  return text;
}

std::string RefusedText(uint32_t client) {
  char text[96];
  snprintf(text, sizeof text, "Connection from %s refused (not in %s)", Ipv4Text(client).c_str(),
           kKeyAllowedClients);
  return text;
}

std::string RefusedAgainText(uint32_t client, int count) {
  char text[128];
  snprintf(text, sizeof text, "Connection from %s refused %d more times (not in %s)",
           Ipv4Text(client).c_str(), count, kKeyAllowedClients);
  return text;
}

}  // namespace

// The address is converted to host byte order, the form used for the AllowedClients check and for
// Ipv4Text.
uint32_t ClientAddress(const TcpSocket& conn) {
  return ntohl(conn.address.sin_addr.s_addr);
}

// refusals_ is given 1 where failures_ gets kFailureLinesPerWindow, and the two folders use
// different summary texts.
ClientGate::ClientGate()
    : failures_(kFailureWindowSeconds, kFailureLinesPerWindow, kFailureKeysMax, RepeatedText),
      refusals_(kRefusalWindowSeconds, 1, kRefusedClientsMax, RefusedAgainText) {}

bool ClientGate::Admit(TcpSocket* conn) {
  const uint32_t client = ClientAddress(*conn);
  if (IsAllowedClient(*g_settings.AllowedClients(), client)) return true;
  // Counted before the reset: a client that has seen the end of its connection is in the log.
  refusals_.Write(client, RefusedText(client).c_str(), 0, "");
  TcpReset(conn);
  return false;
}

void ClientGate::Failure(uint32_t client, const char* format, ...) {
  char message[256];
  va_list args;
  va_start(args, format);
  // Messages are cut to 255 characters.
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  failures_.Write(client, message, 0, "");
}

void ClientGate::ClientSpoke(uint32_t client) {
  failures_.WriteCountsOf(client);
}

void ClientGate::WriteDue() {
  failures_.WriteDue();
  refusals_.WriteDue();
}

// A negative value from a folder means it has nothing due. The result is the earlier of the two,
// and -1 only when both are negative; for example, -1 and 40 give 40.
int ClientGate::SecondsUntilDue() {
  int a = failures_.SecondsUntilDue();
  int b = refusals_.SecondsUntilDue();
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

void ClientGate::WriteAll() {
  failures_.WriteAll();
  refusals_.WriteAll();
}

int AcceptWritingDueCounts(TcpSocket* listener, TcpSocket* conn, int timeout, ClientGate* gate) {
  const int limitMs = TcpTimeoutMs(timeout);  // -1: no limit
  const auto start = std::chrono::steady_clock::now();
  for (bool first = true;; first = false) {
    gate->WriteDue();
    int leftMs = -1;
    if (limitMs >= 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
      // The time left is held at 0 rather than going negative once the caller's limit has passed.
      leftMs = spent >= limitMs ? 0 : limitMs - static_cast<int>(spent);
    }
    const int dueSeconds = gate->SecondsUntilDue();
    // A wait is cut when a count falls due before the caller's limit or when there is no limit.
    // For example, with 30000 ms left and a count due in 5 s, the wait becomes 5000 ms.
    const bool cut = dueSeconds >= 0 && (leftMs < 0 || dueSeconds * 1000 < leftMs);
    int wait = timeout;  // a first wait that is not cut is the caller's own
    if (cut)
      wait = TcpTimeoutValue(std::max(dueSeconds, 1) * 1000);
    else if (!first && leftMs >= 0)
      wait = leftMs == 0 ? 1 : TcpTimeoutValue(leftMs + 999);  // 1: a last look (100 us)
    int result = TcpAcceptNext(listener, conn, wait);
    // The loop repeats, writing the due counts first, only when a cut wait returned -2 with no
    // socket error and no shutdown request. Every other result goes straight to the caller.
    if (result != -2 || !cut || TcpLastError() != 0 || IsShutdownRequested()) return result;
  }
}
