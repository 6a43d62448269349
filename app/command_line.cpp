// Parsing the controller's options and their environment variables.
#include "app/command_line.h"

#include <cstdlib>
#include <cstring>

namespace {
// An unset variable and an empty one both give "".
std::string Variable(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

// With XDG_CONFIG_HOME unset and HOME=/home/u, ("XDG_CONFIG_HOME", "/.config", "/dedurevad") gives
// "/home/u/.config/dedurevad". With XDG_CONFIG_HOME=/x it gives "/x/dedurevad", and with both
// unset it gives "/.config/dedurevad".
std::string DefaultUnderHome(const char* xdgVariable, const char* homeRelative, const char* rest) {
  std::string base = Variable(xdgVariable);
  if (base.empty()) base = Variable("HOME") + homeRelative;
  return base + rest;
}

// Any one of the three variables being non-empty counts as a display.
bool DisplayAvailable() {
  return !Variable("DISPLAY").empty() || !Variable("WAYLAND_DISPLAY").empty() ||
         !Variable("QT_QPA_PLATFORM").empty();
}
}  // namespace

const char* UsageText() {
  return "Usage: dedurevad [options]\n"
         "       dedurevad status [--json | --check] [options]\n"
         "       dedurevad check-config [options]\n"
         "Master / Slave Controller of a redundant group of alarm servers.\n\n"
         "  status               show what the controller running for the Windows directory "
         "holds:\n"
         "                       settings, alarm table, host table, counters, newest log lines\n"
         "                       (exit 3: no controller runs; 4: not the controller's user or "
         "root)\n"
         "  status --json        the same as one JSON document\n"
         "  status --check       one line and the monitoring-plugin exit code (0 OK, 1 WARNING,\n"
         "                       2 CRITICAL, 3 UNKNOWN) with performance data\n"
         "  check-config         check every file and key the controller reads; writes nothing\n"
         "                       (exit 0 clean, 1 warnings, 2 errors)\n\n"
         "  --headless           run without a window (DEDUREVAD_HEADLESS=1)\n"
         "  --windows-dir DIR    directory of dedurevad.ini, zqalarm.ini, zqt.ini, zqaconf.ini\n"
         "                       (DEDUREVAD_WINDOWS_DIR; default ~/.config/dedurevad)\n"
         "  --drive-root DIR     where paths like \\zqt\\dedurevad lie (DEDUREVAD_DRIVE_ROOT;\n"
         "                       default ~/.local/share/dedurevad/root)\n"
         "  --computer-name NAME the computer name (DEDUREVAD_COMPUTER_NAME; default: the host\n"
         "                       name up to its first dot, in upper case)\n"
         "  --help               this text\n"
         "  --version            the version\n\n"
         "The event log is written to log/ in the current directory, which must exist.\n"
         "SIGTERM and SIGINT end the controller; SIGHUP re-reads its settings.\n";
}

// The environment variables are read first, so any option given later overrides them.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  std::string headless = Variable("DEDUREVAD_HEADLESS");
  // Empty or "0" means not headless; any other value, even "no", means headless.
  cl.headless = !headless.empty() && headless != "0";
  cl.windowsDir = Variable("DEDUREVAD_WINDOWS_DIR");
  cl.driveRoot = Variable("DEDUREVAD_DRIVE_ROOT");
  cl.computerName = Variable("DEDUREVAD_COMPUTER_NAME");
  // A variable that is set, even to "0", counts as a choice and turns off the display detection
  // below.
  bool headlessGiven = !headless.empty();

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Options that take a value only set target here; the value is taken from the next argument
    // after the chain.
    std::string* target = nullptr;
    if (!strcmp(arg, "--headless")) {
      cl.headless = headlessGiven = true;
    } else if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
      cl.help = true;
    } else if (!strcmp(arg, "--version")) {
      cl.version = true;
    } else if (!strcmp(arg, "--windows-dir")) {
      target = &cl.windowsDir;
    } else if (!strcmp(arg, "--drive-root")) {
      target = &cl.driveRoot;
    } else if (!strcmp(arg, "--computer-name")) {
      target = &cl.computerName;
    } else if (!strcmp(arg, "status") && cl.command == Command::kRun) {
      cl.command = Command::kStatus;
    } else if (!strcmp(arg, "check-config") && cl.command == Command::kRun) {
      cl.command = Command::kCheckConfig;
    } else if (!strcmp(arg, "--json")) {
      cl.json = true;
    } else if (!strcmp(arg, "--check")) {
      cl.check = true;
    } else {
      // Parsing stops at the first argument that is not understood.
      cl.error = std::string("unknown option: ") + arg;
      return cl;
    }
    if (target) {
      // An option at the end of the command line has no value to take.
      if (i + 1 >= argc) {
        cl.error = std::string(arg) + " needs a value";
        return cl;
      }
      *target = argv[++i];
    }
  }
  // These checks run after every argument has been read, so --json may come before status.
  if ((cl.json || cl.check) && cl.command != Command::kStatus) {
    cl.error = std::string(cl.json ? "--json" : "--check") + " belongs to the status subcommand";
    return cl;
  }
  if (cl.json && cl.check) {
    cl.error = "--json and --check exclude each other";
    return cl;
  }
  if (!headlessGiven) cl.headless = !DisplayAvailable();
  // An empty value from the option or the variable falls back to the default, so --windows-dir ""
  // gives the default too.
  if (cl.windowsDir.empty())
    cl.windowsDir = DefaultUnderHome("XDG_CONFIG_HOME", "/.config", "/dedurevad");
  if (cl.driveRoot.empty())
    cl.driveRoot = DefaultUnderHome("XDG_DATA_HOME", "/.local/share", "/dedurevad/root");
  return cl;
}
