// CPipeService: a named-pipe server with a fixed number of threads, each with its own server
// end of the same pipe, each calling the user's service routine until the service stops.
#pragma once

#include <cstddef>
#include <memory>

#include "named_pipe.h"

class CPipeService;
// The service routine: called by every service thread over and over while the service runs.
using PipeServiceRoutine = void (*)(CPipeService* service);
struct PipeServiceState;

class CPipeService {
 public:
  // name: the pipe every thread offers (at most 127 characters; a longer name leaves the
  // service without one, and its threads end after "InitServer failed !").
  CPipeService(const char* name, int threadCount, PipeServiceRoutine routine, int slotCount);
  CPipeService(const char* name, int threadCount, void* routine, int slotCount);
  CPipeService(const char* name, int threadCount, std::nullptr_t, int slotCount);
  // A copy shares the pipes, tables and threads of its source; they are released when the
  // last copy (and the last thread using them) has gone.
  CPipeService(const CPipeService& other);
  CPipeService& operator=(const CPipeService& other);
  // Neither stops nor waits for the threads: Stop them first.
  virtual ~CPipeService();

  // Starts the threads (none without a routine, or while a started set still runs). Always 1.
  int Start();
  // Sets the stop flag and waits up to milliseconds for the threads to end, checking every
  // 100 ms. 1 when every thread has ended. With terminate, threads still running after that
  // are let go: a thread cannot be ended from outside safely here, so it is detached and
  // counted as ended, and when its routine returns it ends without a further console line
  // and without touching the service.
  int Stop(int milliseconds, int terminate);
  void SetConsole(void* console) { m_pConsole = console; }
  void* Console() const { return m_pConsole; }
  // For service threads: waits until a client has opened this thread's pipe (1), or until
  // the service stops (0, the pipe disconnected).
  int WaitForConn();
  // For service threads: waits up to milliseconds until the client has gone or the service
  // stops (the pipe is then disconnected).
  void WaitForDisconn(int milliseconds);
  // The calling thread's index, 0 to thread count - 1, or -1 for any other thread.
  int GetId();
  // The calling thread's pipe, or null for any other thread.
  CNamedPipe* Pipe();
  // Progress lines: "boot...", "InitServer OK.", "InitServer failed !", "Exit.". Called on
  // the service threads, several at a time. Does nothing unless overridden.
  virtual void NewConsoleLine(const char* line);

  // Slots for the routine's own use, all null at first; entries still set when the service
  // is released are freed with free(), so they must come from malloc.
  void** Slots();
  int SlotCount() const { return m_nSlots; }
  int& SlotsUsed() { return m_nSlotsUsed; }
  int ThreadCount() const { return m_nThreads; }
  int StopRequested() const;
  // Threads that have ended (or were let go by Stop).
  int ExitedCount() const;
  const char* PipeName() const { return m_szPipeName; }

 private:
  void Init(const char* name, int threadCount, PipeServiceRoutine routine, int slotCount);
  static void* ThreadMain(void* argument);
  int SleepUnlessStopped(int milliseconds);

  char m_szPipeName[128];
  int m_nThreads;
  PipeServiceRoutine m_pRoutine;
  int m_nSlots;
  int m_nSlotsUsed;
  void* m_pConsole;
  std::shared_ptr<PipeServiceState> m_state;
};
