// Helpers of the table tests: whole-file reads and writes, and running an outside tool with its
// standard output captured.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Runs command with /bin/sh, stores its standard output in out; returns its exit status.
int RunCommand(const std::string& command, std::string* out);
// Whether another process could take a write lock on the whole file path at this moment.
bool OtherProcessCanLock(const std::string& path);
// True when program is found (an absolute path, or on PATH).
bool HaveProgram(const std::string& program);
// True when /usr/bin/python3 can import every module named (space-separated).
bool HavePythonModules(const std::string& modules);
