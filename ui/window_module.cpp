// The window module's entry, the one symbol the program looks up after loading the module.
#include "app/window_module.h"

#include "ui/run_window.h"

extern "C" __attribute__((visibility("default"))) int DedurevadRunWindow(
    int argc, char** argv, const ControllerOptions* options) {
  return RunWithWindow(argc, argv, *options);
}

// The entry has the type the program calls it by.
[[maybe_unused]] constexpr WindowModuleEntry kEntryOfTheExpectedType = DedurevadRunWindow;
