// The controller program: options, one controller per Windows directory, then the window or the
// headless run until SIGTERM or SIGINT.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/check_config.h"
#include "app/command_line.h"
#include "app/controller.h"
#include "app/signal_handling.h"
#include "app/single_instance.h"
#include "app/status_command.h"
#include "app/window_module.h"
#include "core/headless_messages.h"
#include "lib/library_message.h"
#include "lib/version.h"
#include "platform/paths/paths.h"
#include "platform/sys/service_manager.h"
#include "platform/sys/shutdown.h"

namespace {
constexpr const char* kVersion = DEDUREVAD_VERSION_SHORT;

// Creates dir and its parents; only the default directories are made this way.
void MakeDirectories(const std::string& dir) {
  // Each pass makes the prefix up to the next slash, and the last pass, with npos, makes the whole
  // path; starting the search at 1 skips the root's own slash. For "/a/b": mkdir("/a"), then
  // mkdir("/a/b"). mkdir results are ignored, so parents that already exist pass.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    mkdir(dir.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

// Relative paths are joined to the working directory. An empty path stays empty, and when getcwd
// fails the path is returned unchanged.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) ? JoinPath(cwd, path) : path;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only warnings: the run goes on either way. The log/ test is made against the current directory.
void ReportWhereThingsLie(const CommandLine& cl) {
  fprintf(stderr, "dedurevad %s: %s\n  Windows directory: %s\n  drive root: %s\n  event log: %s\n",
          kVersion, cl.headless ? "running headless" : "running with a window",
          cl.windowsDir.c_str(), cl.driveRoot.c_str(),
          JoinPath(WindowsToPosixPath("log\\"), "").c_str());
  if (!IsDirectory(cl.windowsDir))
    fprintf(stderr, "dedurevad: warning: Windows directory %s does not exist; defaults are used\n",
            cl.windowsDir.c_str());
  if (!IsDirectory("log"))
    fprintf(stderr,
            "dedurevad: warning: there is no log/ in the current directory; "
            "event log lines are dropped\n");
}
}  // namespace

int main(int argc, char** argv) {
  CommandLine cl = ParseCommandLine(argc, argv);
  // Usage errors end with exit code 2; help and version end before anything is set or claimed.
  if (!cl.error.empty()) {
    fprintf(stderr, "dedurevad: %s\n\n%s", cl.error.c_str(), UsageText());
    return 2;
  }
  if (cl.help) {
    fputs(UsageText(), stdout);
    return 0;
  }
  if (cl.version) {
    printf("dedurevad %s\n", kVersion);
    return 0;
  }
  // The status subcommand only asks a running controller over its local socket: no directory is
  // set and no claim is made. --json wins over --check when both are given.
  if (cl.command == Command::kStatus)
    return RunStatusCommand(Absolute(cl.windowsDir), cl.json    ? StatusKind::kJson
                                                     : cl.check ? StatusKind::kCheck
                                                                : StatusKind::kText);
  if (cl.command == Command::kCheckConfig) {
    SetWindowsDirectory(Absolute(cl.windowsDir));
    SetDriveRoot(Absolute(cl.driveRoot));
    return RunCheckConfig(cl.computerName, stdout);
  }
  // The default directory is created only when neither the environment variable nor a
  // --windows-dir argument chose it. A chosen directory that is missing is only warned about
  // later.
  if (!getenv("DEDUREVAD_WINDOWS_DIR") && !IsDirectory(cl.windowsDir)) {
    bool defaultDir = true;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) == "--windows-dir") defaultDir = false;
    if (defaultDir) MakeDirectories(cl.windowsDir);
  }
  // Made absolute before they are published and before the claim, which names its socket after
  // this directory.
  cl.windowsDir = Absolute(cl.windowsDir);
  cl.driveRoot = Absolute(cl.driveRoot);
  SetWindowsDirectory(cl.windowsDir);
  SetDriveRoot(cl.driveRoot);
  TakeServiceManagerEnvironment();
  // Before any thread starts (the single-instance listener is one): every thread must inherit
  // the blocked SIGTERM, SIGINT and SIGHUP, or a signal kills the process instead of ending it.
  StartSignalHandling();
  // Set before the claim, whose listener thread may answer a status request as soon as it runs.
  SetStatusRequestHandler(AnswerStatusRequest);
  // Another controller for this directory runs and has been asked to come to the front, so this
  // start ends with 0.
  if (!ClaimSingleInstance(cl.windowsDir)) return 0;

  // Qt is mapped only here, when a window is to open: with the module loaded.
  WindowModuleEntry runWindow = nullptr;
  if (!cl.headless) {
    std::string error;
    runWindow = LoadWindowModule(&error);
    // A window module that cannot load turns the start into a headless run instead of ending the
    // program.
    if (!runWindow) {
      fprintf(stderr,
              "dedurevad: no window: the window module cannot be loaded (%s); "
              "running headless\n",
              error.c_str());
      cl.headless = true;
    }
  }
  SetLibraryMessageHandler(LogLibraryMessage);
  ReportWhereThingsLie(cl);

  ControllerOptions options;
  options.headless = cl.headless;
  // The pointer into cl stays valid, since cl lives until main returns.
  options.computerName = cl.computerName.c_str();
  // With a window, the module's return value is the program's exit code and the headless path
  // below is not taken.
  if (runWindow) return runWindow(argc, argv, &options);
  if (!StartController(options)) {
    fprintf(stderr, "dedurevad: the socket library could not be started\n");
    return 1;
  }
  // Waits in 60-second slices until a shutdown is requested, as the signal thread does on SIGTERM
  // or SIGINT, then stops the controller.
  while (!WaitForShutdown(60000)) {
  }
  StopController();
  return 0;
}
