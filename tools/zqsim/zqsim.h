// zqsim: a simulated local alarm server and its slave partner, played against a running
// controller: master-alarm files, result tables, and the slave's questions and reports over TCP.
#pragma once

#include <atomic>

#include "core/ini_keys.h"

// What one simulated master alarm ends in.
enum SimOutcome {
  SIM_SUCCESS = 0,     // result table with (INT, 0): the controller answers "OK"
  SIM_FAILURE = 1,     // result table with (EXT, 3), (GSM, 3): "KO"
  SIM_NO_DATABASE = 2  // no result table: the controller gives up, "KO"
};

struct SimOptions {
  char host[64] = "127.0.0.1";
  int port = kDefaultSocketPort;
  char watchDir[512] = "";  // where *.zqm files are dropped
  char dbDir[512] = "";     // where result tables <ref>.dbf are written
  int intervalSec = 15;     // seconds between two master alarms
  int count = 0;            // master alarms to start; 0 = until stopped
  unsigned seed = 0;        // random outcomes; 0 = from the clock
  int firstKey = 4711;      // number of the first master alarm
  int resultDelaySec = 3;   // seconds between the slave's first question and the result table
  int askEverySec = 3;      // seconds between two questions of the slave
  int giveUpSec = 300;      // the slave stops asking after this long without "OK" or "KO"
  int startDelaySec = 0;    // seconds to wait before the first alarm (controller starting)
  int pickupWaitSec = 15;   // how long a dropped file may wait for the controller
};

// Cleared by SIGTERM/SIGINT; every wait of the simulator ends early when it is cleared.
extern std::atomic<bool> g_simRunning;

// Parses the command line into opts. 0 on success, 1 for --help (usage printed), -1 on error.
int SimParseOptions(int argc, char** argv, SimOptions* opts);

// Sleeps ms milliseconds in short steps; returns 0, or -1 as soon as the run flag is cleared.
int SimSleep(int ms);

// One line to stdout with the local time in front, flushed at once. Thread-safe.
void SimLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a master-alarm file (section Alarm) into dir: first under a name not ending in .zqm,
// then renamed to <ref>-<type>-<status>.zqm, so the controller never sees half a file. Then
// waits (at most waitMs) until the controller has taken the file away. 0 when it did, 1 when the
// file is still there after the wait, -1 when it could not be written.
int SimWriteAlarmFile(const char* dir, int key, const char* name, const char* date, const char* ref,
                      int type, int status, int waitMs);

// Writes the result table <dir>/<ref>.dbf for the outcome (fields TY1 C 3, STATUS N 3), built
// under a temporary name and renamed into place. SIM_NO_DATABASE writes nothing. 0 or -1.
int SimWriteResultTable(const char* dir, const char* ref, SimOutcome outcome);

// Sends text with its NUL to host:port in one send on a new connection, retrying the connect
// while the controller is busy with another connection. When reply is given, reads the reply
// once (at most 512 bytes) and stores its text there (size bytes, always terminated); an empty
// reply text means the controller closed without answering. 0 on success, -1 when no
// connection was made or the send failed, -2 when no reply (or close) came within the wait.
int SimExchange(const SimOptions& opts, const char* text, char* reply, int size);

// Splits a reply "WORD\rREF" into its first two fields (empty texts when absent).
void SimSplitReply(const char* reply, char* word, int wordSize, char* ref, int refSize);

// The unique reference of a new alarm: 8 lower-case hex digits of the current time, moved on
// by one second when the previous alarm already took this one.
void SimNewReference(char* ref, int size);

// The alarm date text in the short form the controller writes itself and its list is made
// for: "dd.mm hh:mm:ss" (day, month, hour, minute, second of the local time).
void SimDateText(char* text, int size);

// Plays one master alarm from its file to the slave's final report. Returns 0 when the
// conversation ended as the outcome requires ("OK" for SIM_SUCCESS, "KO" otherwise), 1 when the
// controller answered otherwise, -1 when it stopped early (shutdown, no controller, no reply).
int SimPlayMasterAlarm(const SimOptions& opts, int key, SimOutcome outcome);

// Plays a slave alarm of the local alarm server: a file with Type 2 and Status 10, then, a few
// seconds later, one with Status 11 (master succeeded) or 13 (master failed), same reference.
int SimPlaySlaveAlarm(const SimOptions& opts, int key, int finalStatus);

// Asks about an alarm the controller has never seen; the answer must be "NR". 0 when it was.
int SimAskUnknownAlarm(const SimOptions& opts, int key);
