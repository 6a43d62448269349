// Start-up of the socket library and the socket waits that shutdown can cut short.
#pragma once

// Starts the socket library once for the process. Returns 0 on success.
int TcpStartup();

// Waits until fd is readable, at most timeoutMs (negative: no limit). Returns 1 when readable,
// 0 when the time ran out, -1 on error or when shutdown was requested during the wait.
int WaitReadable(int fd, int timeoutMs);
// Connects fd to the IPv4 address within timeoutMs (about 21 s in use; shutdown cuts it short).
// Returns 0 on success, -1 on failure with errno set.
int ConnectWithin(int fd, const void* sockaddrIn, int timeoutMs);
