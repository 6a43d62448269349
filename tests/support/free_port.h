// TCP ports for tests that start servers of their own: one that is free, and whether a process
// listens on one.
#pragma once

#include <sys/types.h>

// A port that was free a moment ago, chosen at random below the range the kernel hands to the
// outgoing connections of every program (so that no client socket takes it meanwhile) and
// checked by binding it on every local address. Two tests may still pick the same port at the
// same moment: a server that finds its port taken is started again on another one (the
// controller under test does so).
int FreePort();
// A listening socket on every local address of a port that was free, as another program holding
// the port would have; *port is set to that port. -1 when no free port could be held.
int HoldFreePort(int* port);
// A socket bound to a port that was free, not listening: connections to the port are refused,
// and no other test can take it while the socket is open (a peer that is down, kept so). *port
// is set to that port. -1 when no free port could be bound.
int HoldClosedPort(int* port);
// Whether process pid listens on the TCP port, read from its own /proc entries (its network
// namespace's socket table and its descriptors): no connection is made.
bool ListensOn(pid_t pid, int port);
