// The status subcommand on both sides of the controller's local socket.
#include "app/status_command.h"

#include <cstdio>

#include "app/single_instance.h"
#include "app/status_report.h"

namespace {
// The word sent on the wire; text is the fallback.
const char* KindWord(StatusKind kind) {
  switch (kind) {
    case StatusKind::kJson:
      return "json";
    case StatusKind::kCheck:
      return "check";
    case StatusKind::kText:
      break;
  }
  return "text";
}

// The plugin's UNKNOWN line for an answer that is no check result.
int Unknown(const std::string& why) {
  std::string line = why;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // Drops trailing newlines and the 11-character "dedurevad: " prefix, so "dedurevad: status
  // refused: ...\n" becomes "UNKNOWN - status refused: ...".
  if (line.compare(0, 11, "dedurevad: ") == 0) line.erase(0, 11);
  printf("UNKNOWN - %s\n", line.c_str());
  return CHECK_UNKNOWN;
}
}  // namespace

int RunStatusCommand(const std::string& windowsDir, StatusKind kind) {
  int code = 0;
  std::string output;
  const bool check = kind == StatusKind::kCheck;
  switch (AskRunningController(windowsDir, KindWord(kind), kStatusAnswerWaitMs, &code, &output)) {
    case ASK_NO_CONTROLLER:
      // For the plugin, a missing controller is CRITICAL rather than exit code 3.
      if (check) {
        printf("CRITICAL - no controller answers for Windows directory %s\n", windowsDir.c_str());
        return CHECK_CRITICAL;
      }
      fprintf(stderr, "dedurevad: no controller runs for Windows directory %s\n",
              windowsDir.c_str());
      return 3;
    case ASK_UNREADABLE:
      if (check) return Unknown("the controller's answer could not be read");
      fprintf(stderr, "dedurevad: status: the controller's answer could not be read\n");
      return 1;
    case ASK_ANSWERED:
      break;
  }
  if (check) {
    // The refusal code 4 is no plugin code, so it becomes an UNKNOWN line carrying the refusal
    // text.
    if (code == kStatusRefusedCode) return Unknown(output);
    fputs(output.c_str(), stdout);
    return code;
  }
  // A non-zero answer, such as "still starting", goes to stderr.
  fputs(output.c_str(), code == 0 ? stdout : stderr);
  return code;
}

std::string AnswerStatusRequest(const std::string& kind, int* code) {
  // A start time of 0 means the controller has not finished starting: the check answers UNKNOWN
  // and the other kinds exit with 1.
  if (ControllerStartTime() == 0) {
    *code = kind == "check" ? CHECK_UNKNOWN : 1;
    return kind == "check" ? "UNKNOWN - the controller is still starting\n"
                           : "dedurevad: the controller is still starting; ask again\n";
  }
  StatusReport report = CollectStatus();
  *code = 0;
  // *code stays 0 for text and JSON.
  if (kind == "text") return StatusText(report);
  if (kind == "json") return StatusJson(report);
  if (kind == "check") {
    std::string line;
    *code = StatusCheck(report, &line);
    return line;
  }
  *code = 1;
  // Any other kind ends here, with exit code 1 set just above.
  return "dedurevad: unknown status request\n";
}
