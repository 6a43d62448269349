// The failure message routine of the class library: CDatabase reports a failed positioning or
// flush through it. A program installs its own handler (a message box in a window, an event
// log line where there is none); the default writes the message to stderr.
#pragma once

#include "export.h"

using LibraryMessageHandler = void (*)(const char* text, const char* caption);

// Installs handler (nullptr: back to the default). Thread-safe.
DEDUREVAD_API void SetLibraryMessageHandler(LibraryMessageHandler handler);
// Shows text with caption through the installed handler and returns when it has been dismissed.
DEDUREVAD_API void ShowLibraryMessage(const char* text, const char* caption);
