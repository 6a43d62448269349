// Where there is no window, the class library's failure messages become an event log line and
// a line on stderr, so that no thread ever waits on a dialog nobody can see.
#pragma once

void LogLibraryMessage(const char* text, const char* caption);
