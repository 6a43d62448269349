// The library message handler of the headless controller.
#include "core/headless_messages.h"

#include <cstdio>

#include "core/event_log.h"
#include "platform/sys/service_manager.h"

void LogLibraryMessage(const char* text, const char* caption) {
  WriteLogF(0, "", "%s: %s", caption ? caption : "", text ? text : "");
  if (StderrIsJournalStream()) return;  // the log line went to stderr already
  fprintf(stderr, "dedurevad: %s: %s\n", caption ? caption : "", text ? text : "");
}
