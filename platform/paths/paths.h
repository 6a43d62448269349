// Where the Windows-style paths of INI values and fixed texts lie on this machine:
// the Windows directory, the drive root, and the one conversion of a Windows path to POSIX.
#pragma once

#include <string>

// The Windows directory: where every bare INI file name lives.
void SetWindowsDirectory(const std::string& dir);
std::string GetWindowsDirectory();
// What a drive-rooted Windows path resolves under.
void SetDriveRoot(const std::string& dir);
std::string GetDriveRoot();

// "\zqt\dedurevad" -> <drive root>/zqt/dedurevad; "D:\Data\" -> <drive root>/d/Data/;
// "log\" -> log/ (relative to the current directory). Backslashes become slashes.
std::string WindowsToPosixPath(const char* windowsPath);
// dir and name with exactly one separator between them, whether or not dir ends in one.
std::string JoinPath(const std::string& dir, const std::string& name);
// The directory the running program lies in (where its modules are installed beside it); "."
// when it cannot be found out.
std::string ProgramDirectory();

// The POSIX path of an INI file: a bare name lies in the Windows directory, anything else
// is converted with WindowsToPosixPath.
std::string ProfileFilePath(const char* fileName);
