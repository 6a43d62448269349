// The real launcher behind RealEnv (see env.h, which the workers call): the alarm server's
// starter "zqe" started with an empty signal mask and default dispositions, and every child
// reaped when it ends, so none is left a zombie.
#pragma once

#include "platform/sys/env.h"

// Runs the command line's words as a program found on PATH with the rest as its arguments,
// without a shell, and does not wait for it; it is reaped in the background when it ends.
// Returns false when it could not be started.
bool StartProgram(const char* commandLine);

// Hands the command line to /bin/sh -c and waits for its end, at most waitMs milliseconds
// (negative: no limit); shutdown also ends the wait. Returns the shell's exit status (128 plus
// the signal's number when a signal ended it, as a shell reports it), kLaunchFailed when the shell
// could not be started or said that it could not run the command (exit status 126 or 127), or
// kLaunchStillRunning: then the command goes on undisturbed and is reaped in the background when it
// ends.
int RunShellCommand(const char* commandLine, int waitMs);

// Children started here that have ended or still run but have not been reaped yet.
int UnreapedChildCount();
