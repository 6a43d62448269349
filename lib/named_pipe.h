// CNamedPipe: one end of a local named pipe, server or client, exchanging NUL-terminated
// strings through a receive buffer, in a non-blocking style and a time-out style.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "export.h"

// Where pipes live: the pipe "\\.\PIPE\<name>" is a directory <pipe root>/<name> (the name in
// lower case, since pipe names do not heed case, with '/', '\' and '%' written as %2f, %5c and
// %25), and each server instance is a local socket in it. The pipe root is
// $DEDUREVAD_PIPE_DIR when set; otherwise $XDG_RUNTIME_DIR/dedurevad-pipes, or
// /tmp/dedurevad-pipes-<uid> without a runtime directory. Programs that share a pipe must
// share the root (for pipes between users, point DEDUREVAD_PIPE_DIR at a common directory).
// A free instance is a socket named "<pid>.<n>"; a connected one is renamed "<pid>.<n>.busy",
// so that clients find a free instance or learn that every instance is busy.
struct PipeInstance;

// Role values.
constexpr int kPipeNoRole = 0;
constexpr int kPipeServer = 1;
constexpr int kPipeClient = 2;

// Results are 1 for success and 0 for failure. After a failed Connect, errno tells why:
// ENOENT no server offers the pipe, EBUSY every instance is taken (or, for a server, the
// maximum number of instances exists), EHOSTUNREACH the pipe lies on another machine, which
// local pipes cannot reach, ETIMEDOUT the time-out ran out.
class DEDUREVAD_API CNamedPipe {
 public:
  CNamedPipe();
  // A copy shares the open pipe end with its source (the end is closed when the last object
  // holding it lets go) and has its own copy of the bytes received so far.
  CNamedPipe(const CNamedPipe& other);
  CNamedPipe& operator=(const CNamedPipe& other);
  ~CNamedPipe();

  // Names longer than 39 characters are refused (0) and leave the object as it was.
  int InitServer(const char* name);
  // machine: null, "", "." or this computer's name for the local machine.
  int InitClient(const char* machine, const char* name);
  // The server instances created after this are open to every user.
  void SetPublic();

  // Non-blocking style. Server: creates the instance when there is none, then takes a client
  // that has opened it (wait 0: only one already there; else waits for one without limit).
  // Client: lets go of a connection it still holds, then opens a free instance; when all are
  // busy, fails (wait 0) or waits without limit.
  int Connect(int maxInstances, int wait);
  // Time-out style, in tenths of a second (-1 no limit). A server that gets no client in
  // time is disconnected; a client waits that long for a free instance.
  int Connect(int maxInstances, const char* unused, int timeOut);
  // Closes the pipe end; a server must Connect again (a new instance) for the next client.
  int Disconnect();
  // Non-zero while connected and the other end is still there.
  int IsConnected();

  // Moves what has arrived into the receive buffer; 1 when it then holds c.
  int TestChar(char c);
  // The same for the time-out style: 0 when there is no connection to look at.
  int TestCharOvl(char c);
  int ReadChar(char* out);
  // Writes one byte without the flush: returns once the byte is sent, also on a server end.
  int WriteChar(char c);
  // Takes the first whole string from the receive buffer into out, which must hold it (see
  // SetStringLimit). wait 0: only what has arrived; else waits until a whole string is there
  // or until none can come any more (the other end has gone).
  int ReadString(char* out, int wait);
  // timeOut in tenths of a second: 0 only what has arrived, negative no limit.
  int ReadString(char* out, const char* unused, int timeOut);
  // Writes the text and its terminator. On a server end the write is followed by a flush that
  // waits until the client has taken the bytes (at most 1000 ms, the pipe's default time-out).
  int WriteString(const char* text);
  int WriteBuffer(const char* bytes, unsigned long count);

  // size > 0: ReadString delivers at most size - 1 characters and a terminator, and drops the
  // rest of a longer string; 0 (the default): no limit.
  void SetStringLimit(unsigned long size) { m_nStringLimit = size; }

  int Role() const { return m_nRole; }
  // 0 not connected, 1 server instance created (or client waiting for a busy pipe), 2 connected.
  int State() const { return m_nState.load(); }
  // Successful Connect calls so far.
  int Count() const { return m_nCount; }
  // Bytes in the receive buffer.
  int Pending() const { return static_cast<int>(m_receive.size()); }
  bool HasHandle() const { return m_hPipe != nullptr; }
  const char* PipeName() const { return m_szName; }
  const char* MachineName() const { return m_szMachine; }

 private:
  int ServerConnect(int maxInstances, int publicPipe, long long waitMs);
  int ClientConnect(long long waitMs);
  bool Holds(char c) const;
  int TakeString(char* out);
  int ReceiveAvailable();
  bool CanStillArrive();
  int WriteBytes(const char* bytes, unsigned long count, int flush);
  void Release();

  char m_szMachine[40];
  char m_szName[40];
  int m_nRole;
  // Atomic so that another thread may watch a client wait for a busy pipe.
  std::atomic<int> m_nState;
  int m_nCount;
  int m_bPublic;
  std::shared_ptr<PipeInstance> m_hPipe;
  std::vector<char> m_receive;
  unsigned long m_nStringLimit;
};

// The pipe root described above, created when missing. Returns 1, or 0 when it cannot be used.
DEDUREVAD_API int PipeRoot(char* out, int size);
// The directory that stands for the pipe name. Returns 1, or 0 when it does not fit.
DEDUREVAD_API int PipeDirectory(const char* name, char* out, int size);
