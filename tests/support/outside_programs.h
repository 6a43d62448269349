// Outside programs in tests: running a command with its standard output captured, whether a
// program or Python module is there, and whether another process could lock a file.
#pragma once

#include <string>

// Runs command with /bin/sh, stores its standard output in out; returns its exit status.
int RunCommand(const std::string& command, std::string* out);
// The standard output of command run with /bin/sh, whatever its exit status.
std::string CommandOutput(const std::string& command);
// Whether another process could take a write lock on the whole file path at this moment.
bool OtherProcessCanLock(const std::string& path);
// True when program is found (an absolute path, or on PATH).
bool HaveProgram(const std::string& program);
// True when /usr/bin/python3 can import every module named (space-separated).
bool HavePythonModules(const std::string& modules);
