// The client side of the request port for tests: connecting to a server on loopback, sending a
// request and reading until the server closes.
#pragma once

#include <string>

// A socket connected to 127.0.0.1:port, trying again for up to 5 s while nobody listens
// (a server under test may not have started to listen yet); -1 when it never connects.
int ConnectLoopback(int port);
// One connection attempt to 127.0.0.1:port (no retry): the socket, or -1 when it was refused.
// Reads on it give up after 10 s.
int ConnectOnce(int port);
// Sends bytes on fd and reads until the server closes (at most 10 s); the bytes received.
std::string SendAndRead(int fd, const std::string& bytes);
// What a client saw of one connection.
struct Exchange {
  bool connected = false;
  std::string reply;  // every byte received until the server closed
};
// Connects, sends bytes (nothing when they are empty), reads until the server closes.
Exchange Talk(int port, const std::string& bytes);
// text and its terminating NUL, as a message is sent.
std::string WithNul(const std::string& text);
