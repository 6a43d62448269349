// The controller's command line: options, each also taken from an environment variable.
#pragma once

#include <string>

// What the program is asked to do.
enum class Command {
  kRun,          // run the controller (no subcommand)
  kStatus,       // "status": ask the running controller
  kCheckConfig,  // "check-config": check the configuration, writing nothing
};

struct CommandLine {
  Command command = Command::kRun;
  bool json = false;         // status --json
  bool check = false;        // status --check
  bool headless = false;     // run without a window
  std::string windowsDir;    // where the bare INI file names live
  std::string driveRoot;     // what drive-rooted Windows paths resolve under
  std::string computerName;  // empty: the host's name
  bool help = false;
  bool version = false;
  std::string error;  // non-empty when the command line could not be understood
};

// Subcommands: "status" (with --json or --check) and "check-config", anywhere among the options.
// Options win over the variables DEDUREVAD_HEADLESS, DEDUREVAD_WINDOWS_DIR,
// DEDUREVAD_DRIVE_ROOT and DEDUREVAD_COMPUTER_NAME; then the defaults (headless when no display).
CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
