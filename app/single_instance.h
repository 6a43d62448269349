// One controller per Windows directory: the first claims an abstract local socket named after
// the directory; a second start finds it taken, asks the first to come to the front and ends.
// The same socket answers `dedurevad status`: the asking side sends one request line, the
// controller answers "DEDUREVAD-STATUS <exit code>\n" and the output, then closes.
#pragma once

#include <string>

// True when this process is the only controller for windowsDir; it then keeps the claim for
// its lifetime. False when another runs: that one has been asked to come to the front.
bool ClaimSingleInstance(const std::string& windowsDir);
// Called (on a thread of its own) when a second start asks this controller to come forward.
void SetBringToFrontHandler(void (*handler)());

// Answers one status request ("text", "json" or "check") of an allowed user: the output, and in
// *code the exit code of the asking side. Runs on the claim's listener thread.
using StatusRequestHandler = std::string (*)(const std::string& kind, int* code);
// Set it before the claim: without a handler a status request is answered with code 1.
void SetStatusRequestHandler(StatusRequestHandler handler);

// The status request's wire: the first line of the answer.
inline constexpr const char* kStatusAnswerHead = "DEDUREVAD-STATUS ";
// The asking side's exit code for a user who may not ask (neither the controller's nor root).
constexpr int kStatusRefusedCode = 4;

enum AskResult {
  ASK_ANSWERED = 0,       // *code and *output hold the controller's answer
  ASK_NO_CONTROLLER = 1,  // nothing listens for that Windows directory
  ASK_UNREADABLE = 2,     // something answered, but not with a status answer (or too slowly)
};
// Asks the controller of windowsDir for a status of kind; waits at most timeoutMs in all.
AskResult AskRunningController(const std::string& windowsDir, const std::string& kind,
                               int timeoutMs, int* code, std::string* output);
