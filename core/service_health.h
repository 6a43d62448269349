// What the controller tells the service manager rests on: whether the request port listens, and
// whether every worker thread makes progress. Each worker says, before each step, by when it
// will be heard from again; a worker whose time has passed is late, and while any is late the
// keep-alive is withheld, so that the service manager restarts a hung controller.
//
// The rule (the workers' own bounds, so that no legitimate wait starves the keep-alive):
// before a step that waits, a worker reports with the wait's own bound (the accept wait of an
// hour, the 300 s request read, the connects of a watchdog poll, the starter's 60 s, the pause
// between passes, the watchdog interval); every step gets kProgressStepMs on top for the work
// that waits for nothing (a pass over the table, INI reads, log lines). A request worker waiting
// for its turn to accept has no time limit: only a client ends that wait.
#pragma once

#include <string>

// What a step may take beyond its own wait: table passes, INI reads and writes, and log lines
// that may take a second each while log/ is missing.
constexpr long long kProgressStepMs = 120000;

// Makes the calling thread a worker under the rule, named name (a literal), for the scope's
// life; it starts with a step of kProgressStepMs. Without one, a thread's reports do nothing.
class WorkerProgressScope {
 public:
  explicit WorkerProgressScope(const char* name);
  ~WorkerProgressScope();
  WorkerProgressScope(const WorkerProgressScope&) = delete;
  WorkerProgressScope& operator=(const WorkerProgressScope&) = delete;

 private:
  int slot_;
};

// The calling worker starts a step that waits at most waitMs: it will report again within
// waitMs + kProgressStepMs of the Env's forward-only clock.
void ExpectProgressWithin(long long waitMs);
// The calling worker waits for work that only a client brings: no time limit until it reports
// again.
void AwaitingWork();

// The names of the workers whose time had passed at nowMs (Env::MonotonicMs()), separated by
// ", "; empty when every worker is on time.
std::string LateWorkers(long long nowMs);

// The request server's listening socket: the port it listens on, 0 while none listens.
void ReportRequestPortListening(int port);
int RequestPortListening();
