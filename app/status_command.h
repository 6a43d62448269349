// `dedurevad status [--json | --check]`: the asking side, which prints the running controller's
// answer, and the controller's side, which answers from its own state.
#pragma once

#include <string>

enum class StatusKind { kText, kJson, kCheck };

// How long the asking side waits for the whole answer.
constexpr int kStatusAnswerWaitMs = 10000;

// Asks the controller of windowsDir and prints its answer. The exit code: for text and JSON 0
// answered, 1 answer unreadable, 3 no controller, 4 refused; for the check the plugin's code
// (0 OK, 1 WARNING, 2 CRITICAL, also when no controller answers, 3 UNKNOWN).
int RunStatusCommand(const std::string& windowsDir, StatusKind kind);

// The controller's answer to a status request of kind ("text", "json", "check"); *code is
// the asking side's exit code. Installed with SetStatusRequestHandler.
std::string AnswerStatusRequest(const std::string& kind, int* code);
