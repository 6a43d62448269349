// Launching the alarm server's command-line starter "zqe".
#pragma once

// Runs the command line's words as a program found on PATH with the rest as its arguments,
// without a shell, and does not wait for it. Returns false when it could not be started.
bool LaunchNoWait(const char* commandLine);
// Hands the command line to /bin/sh -c and waits for its end. Returns the shell's exit status,
// or -1 when it could not be run.
int RunCommandAndWait(const char* commandLine);
