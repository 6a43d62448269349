// What the request server does about its clients besides answering them: only those in
// AllowedClients are served (a refused client costs one log line an hour, not one a
// connection), and the server's failure lines are folded per client, so that no client can
// flood the event log. Lines of real conversations are never folded.
#pragma once

#include <cstdint>

#include "coord/log_fold.h"
#include "coord/tcp_transport.h"

// Failure lines: per client and text, 10 lines a minute, then one count line a minute.
constexpr int kFailureWindowSeconds = 60;
constexpr int kFailureLinesPerWindow = 10;
constexpr size_t kFailureKeysMax = 256;
// Refused clients: the first refusal is logged, then one count line an hour.
constexpr int kRefusalWindowSeconds = 3600;
constexpr size_t kRefusedClientsMax = 1024;
// The client of failures that concern no connection (the listening socket, a failed accept).
constexpr uint32_t kNoClient = 0;

// The client's IPv4 address (host byte order) of an accepted connection.
uint32_t ClientAddress(const TcpSocket& conn);

class ClientGate {
 public:
  ClientGate();
  ClientGate(const ClientGate&) = delete;
  ClientGate& operator=(const ClientGate&) = delete;

  // True when conn's client may be served (AllowedClients in force now: empty, or listing it).
  // Otherwise the connection is reset at once, without reading or sending (conn is left
  // without a handle), and the refusal is logged: "Connection from %s refused (not in
  // AllowedClients)" (0, ""), then at most one line an hour with the refusals counted since.
  bool Admit(TcpSocket* conn);
  // Logs a failure line of the request server about client (kNoClient for none), number 0,
  // source "": folded when the same line of the same client repeats.
  void Failure(uint32_t client, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The client's request was read: its pending failure counts are written before whatever
  // its conversation logs.
  void ClientSpoke(uint32_t client);
  // Writes counts whose window is over (failures and refusals).
  void WriteDue();
  // Seconds until a count may be due, -1 when nothing is kept.
  int SecondsUntilDue();
  // Writes every pending count: the end of the server.
  void WriteAll();

 private:
  LogFold failures_;
  LogFold refusals_;
};

// TcpAcceptNext within timeout for the server of gate, which writes the gate's due counts before
// each wait and wakes when the next one is due, so a count is written when its window is over
// although no client comes. Results and TcpLastError() as TcpAcceptNext's for the whole wait.
int AcceptWritingDueCounts(TcpSocket* listener, TcpSocket* conn, int timeout, ClientGate* gate);
