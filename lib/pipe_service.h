// CPipeService: a named-pipe server with a fixed number of threads, each with its own server
// end of the same pipe, each calling the user's service routine until the service stops.
#pragma once

#include <cstddef>
#include <memory>

#include "export.h"
#include "named_pipe.h"

class CPipeService;
// The service routine: called by every service thread over and over while the service runs.
using PipeServiceRoutine = void (*)(CPipeService* service);
// What the service and its copies share (slots, console, the threads of the latest Start).
struct PipeServiceState;
// One set of threads started by Start, with their pipes, identifiers and stop flag.
struct PipeServiceRun;
// The way from a set of threads back to the object that started them, for console lines.
struct PipeServiceLink;

// Threads own a share of what they use. The routine is not handed the service object itself
// but its stand-in: a CPipeService that shares the pipes, slots, console, stop flag and thread
// table of the threads' own Start, and passes console lines (NewConsoleLine) on to the object
// that started them. The stand-in lives as long as a thread of that Start runs, so a thread let
// go by Stop never touches a service that has been destroyed since. Routines therefore keep
// their own data in the slots (or behind the console pointer), not in a subclass of the service.
class DEDUREVAD_API CPipeService {
 public:
  // name: the pipe every thread offers (at most 127 characters; a longer name leaves the
  // service without one, and its threads end after "InitServer failed !").
  CPipeService(const char* name, int threadCount, PipeServiceRoutine routine, int slotCount);
  CPipeService(const char* name, int threadCount, void* routine, int slotCount);
  CPipeService(const char* name, int threadCount, std::nullptr_t, int slotCount);
  // A copy shares the pipes, slots, console and threads of its source; they are released when
  // the last copy (and the last thread using them) has gone. Console lines of threads go to the
  // object whose Start started them.
  CPipeService(const CPipeService& other);
  CPipeService& operator=(const CPipeService& other);
  // Neither stops nor waits for the threads (Stop them first); from now on their console lines
  // go nowhere.
  virtual ~CPipeService();

  // Starts the threads (none without a routine, or while a started set still runs; a set that
  // Stop has let go no longer counts, so Start then starts a new one). Always 1.
  int Start();
  // Sets the stop flag and waits up to milliseconds for the threads to end, checking every
  // 100 ms. 1 when every thread has ended. With terminate, threads still running after that
  // are let go: a thread cannot be ended from outside safely here, so it is counted as ended
  // and its console lines stop at once; when its routine returns it ends without "Exit.". The
  // service may be destroyed as soon as Stop has returned 1. Not to be called from
  // NewConsoleLine.
  int Stop(int milliseconds, int terminate);
  void SetConsole(void* console);
  void* Console() const;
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
  int& SlotsUsed();
  int ThreadCount() const { return m_nThreads; }
  int StopRequested() const;
  // Threads of the latest Start that have ended (or were let go by Stop).
  int ExitedCount() const;
  const char* PipeName() const { return m_szPipeName; }

 private:
  // The stand-in of service for the threads of run.
  CPipeService(const CPipeService& service, std::shared_ptr<PipeServiceRun> run);
  void Init(const char* name, int threadCount, PipeServiceRoutine routine, int slotCount);
  void CopyFrom(const CPipeService& other);
  // The set of threads this object speaks for: a stand-in's own, else the latest Start's.
  std::shared_ptr<PipeServiceRun> Run() const;
  static void* ThreadMain(void* argument);
  int SleepUnlessStopped(PipeServiceRun* run, int milliseconds);

  char m_szPipeName[128];
  int m_nThreads;
  PipeServiceRoutine m_pRoutine;
  int m_nSlots;
  std::shared_ptr<PipeServiceState> m_state;
  std::shared_ptr<PipeServiceRun> m_run;    // set for a stand-in only
  std::shared_ptr<PipeServiceLink> m_link;  // this object as its threads' console
};
