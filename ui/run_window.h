// The controller's run with its window: language module, main window, controller start, event
// loop until the window ends, orderly stop.
#pragma once

#include "app/controller.h"

class CMasterDlg;
class WindowNotifier;

// Creates the application object (unless one exists), chooses the language module, builds the
// main window, starts the controller and runs the window until it ends; then stops the
// controller. Returns the process exit code (0).
int RunWithWindow(int argc, char** argv, const ControllerOptions& options);

// The running main window and its notifier, or nullptr outside RunWithWindow.
CMasterDlg* RunningMainWindow();
WindowNotifier* RunningWindowNotifier();

// Ends the running window as a confirmed exit does, cancelling any box or dialog open over it
// first; callable from any thread (the stop signals use it).
void RequestWindowExit();
// Restores and raises the running window; callable from any thread.
void BringMainWindowToFront();
