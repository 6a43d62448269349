// libFuzzer target of the dBase table engine: any bytes as a table file, opened through
// CDatabase, every field of every record read as text and as a number, then searched.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/database.h"
#include "lib/library_message.h"

namespace {

void IgnoreMessage(const char*, const char*) {}

// The table lives in a memory file so that each input costs no disk traffic.
const char* TablePath() {
  static char path[64];
  if (path[0] == '\0') {
    int fd = memfd_create("xbase_fuzz.dbf", 0);
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CDatabase db;
  SetLibraryMessageHandler(IgnoreMessage);
  FILE* file = fopen(TablePath(), "w");
  if (!file) return 0;
  fwrite(data, 1, size, file);
  fclose(file);
  if (!db.Open(TablePath())) return 0;
  char text[kDatabaseMaxFieldWidth + 1];
  const uint32_t count = db.RecCount();
  uint32_t fields = 0;
  while (db.Fieldname(fields + 1)[0] != '\0') ++fields;
  for (uint32_t r = 1; r <= count && r <= 1000; ++r) {
    db.Go(r);
    for (uint32_t f = 1; f <= fields; ++f) {
      const char* name = db.Fieldname(f);
      int value = 0;
      db.Read(name, text);
      if (strlen(text) > db.FieldLength(name)) __builtin_trap();
      db.Read(name, &value);
    }
  }
  if (count > 0 && fields > 0) {
    db.Top();
    db.Find(db.Fieldname(1), "EXT");
    db.Bottom();
    db.Skip(-3);
  }
  db.Close();
  return 0;
}
