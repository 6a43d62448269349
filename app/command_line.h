// The controller's command line: options, each also taken from an environment variable.
#pragma once

#include <string>

struct CommandLine {
  bool headless = false;       // run without a window
  std::string windowsDir;      // where the bare INI file names live
  std::string driveRoot;       // what drive-rooted Windows paths resolve under
  std::string computerName;    // empty: the host's name
  bool help = false;
  bool version = false;
  std::string error;           // non-empty when the command line could not be understood
};

// Options win over the variables DEDUREVAD_HEADLESS, DEDUREVAD_WINDOWS_DIR,
// DEDUREVAD_DRIVE_ROOT and DEDUREVAD_COMPUTER_NAME; then the defaults (headless when no display).
CommandLine ParseCommandLine(int argc, char** argv);
const char* UsageText();
