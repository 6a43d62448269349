// The window as a module beside the program: loaded only when the program opens a window, so
// that a headless controller never maps Qt. The module resolves the controller's own functions
// and state from the program, which exports them.
#pragma once

#include <string>

#include "app/controller.h"

// The module's file, installed beside the program, and its one entry.
inline constexpr const char* kWindowModuleFile = "dedurevad_window.so";
inline constexpr const char* kWindowModuleEntry = "DedurevadRunWindow";

// The entry: runs the controller with its window until the window ends (see RunWithWindow) and
// returns the process exit code.
using WindowModuleEntry = int (*)(int argc, char** argv, const ControllerOptions* options);

// Loads the module from dir (the program's directory unless given) and finds its entry. nullptr
// when either fails; error then says why (the loader's own words, with the module's path). A
// loaded module stays loaded for the life of the process.
WindowModuleEntry LoadWindowModule(std::string* error, const std::string& dir = "");
