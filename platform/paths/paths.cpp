// Windows-style paths of INI values and fixed texts turned into POSIX paths.
#include "platform/paths/paths.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <mutex>

namespace {
// One mutex guards both directories; the getters return copies, so a caller never reads a string
// while a setter changes it.
std::mutex g_mutex;
std::string g_windowsDir = ".";
std::string g_driveRoot = ".";
}  // namespace

void SetWindowsDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windowsDir = dir;
}

std::string GetWindowsDirectory() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_windowsDir;
}

void SetDriveRoot(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_driveRoot = dir;
}

std::string GetDriveRoot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_driveRoot;
}

std::string WindowsToPosixPath(const char* windowsPath) {
  std::string path = windowsPath ? windowsPath : "";
  for (char& c : path)
    if (c == '\\') c = '/';
  // A drive letter becomes a lower-case directory under the drive root: "D:\Data\" turns into
  // "D:/Data/", rest "/Data/", result <root>/d/Data/.
  if (path.size() >= 2 && isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    std::string rest = path.substr(2);
    std::string letter(1, static_cast<char>(tolower(static_cast<unsigned char>(path[0]))));
    return JoinPath(JoinPath(GetDriveRoot(), letter), rest.empty() ? "" : rest);
  }
  // A backslash path is rooted at the drive root; a POSIX absolute path given as such stays.
  if (windowsPath && windowsPath[0] == '\\') return JoinPath(GetDriveRoot(), path);
  return path;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  size_t end = dir.size();
  while (end > 1 && dir[end - 1] == '/') --end;
  size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  std::string joined = dir.substr(0, end);
  if (joined != "/") joined += '/';
  return joined + name.substr(start);
}

std::string ProfileFilePath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  // Either separator makes the name a path; only a name without one lies in the Windows directory.
  if (name.find_first_of("/\\") == std::string::npos) return JoinPath(GetWindowsDirectory(), name);
  return WindowsToPosixPath(fileName);
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so the string is built from the returned length n.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string program(path, static_cast<size_t>(n));
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) return ".";
  // A program in the root directory gives "/".
  return slash == 0 ? "/" : program.substr(0, slash);
}
