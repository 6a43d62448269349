// The library message handler of the headless controller.
#include "core/headless_messages.h"

#include <cstdio>

#include "core/event_log.h"

void LogLibraryMessage(const char* text, const char* caption) {
  WriteLogF(0, "", "%s: %s", caption ? caption : "", text ? text : "");
  fprintf(stderr, "dedurevad: %s: %s\n", caption ? caption : "", text ? text : "");
}
