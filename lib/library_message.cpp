// The failure message routine of the class library: hands each message to the handler the
// program installed, by default one line "Error: <text>" on stderr.
#include "lib/library_message.h"

#include <atomic>
#include <cstdio>

namespace {

void DefaultLibraryMessage(const char* text, const char* caption) {
  fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
}

std::atomic<LibraryMessageHandler> g_libraryMessageHandler{nullptr};

}  // namespace

void SetLibraryMessageHandler(LibraryMessageHandler handler) {
  g_libraryMessageHandler.store(handler);
}

void ShowLibraryMessage(const char* text, const char* caption) {
  LibraryMessageHandler handler = g_libraryMessageHandler.load();
  (handler ? handler : DefaultLibraryMessage)(text, caption);
}
