// `dedurevad check-config`: runs the controller's own settings readers with an observer that
// lists every key with its value and holds back every write, then checks what a start needs
// (the directories, vm001.dbf, log/, zqe, the port, the host entries, AllowedClients). Writes
// nothing: no INI file, no directory, no log line.
#pragma once

#include <cstdio>
#include <string>

// Exit codes: no problem, warnings only, errors.
enum CheckConfigResult { CONFIG_CLEAN = 0, CONFIG_WARNINGS = 1, CONFIG_ERRORS = 2 };

// The Windows directory and drive root must be set (SetWindowsDirectory, SetDriveRoot) and
// absolute; computerName empty: the host's name, as at a start. Prints the keys and one line per
// problem ("error: <file> [<section>] <key>: ..." or "warning: <path>: ...") to out.
int RunCheckConfig(const std::string& computerName, FILE* out);
