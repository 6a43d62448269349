// The dBase table engine: reads and writes dBase III tables with POSIX file calls, checking
// every header value against the file's real size, writing back only the fields a change touched.
#include "platform/xbase/xbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr unsigned char kVersionDbase3 = 0x03;
constexpr unsigned char kDescriptorEnd = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr unsigned char kDeletedMark = '*';
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kCountOffset = 4;           // record count in the header
constexpr uint32_t kDateOffset = 1;            // last update: year - 1900, month, day
constexpr uint32_t kWindowBytes = 128 * 1024;  // read-ahead of whole records
constexpr unsigned kMaxNameLength = 10;
constexpr size_t kKeySize = 16;  // upper-case field name padded with NULs, for lookups

}  // namespace

struct XbField {
  char name[kMaxNameLength + 2];  // as stored (11 characters at most)
  char key[kKeySize];             // the name in upper case
  char lowerKey[kKeySize];        // and in lower case
  unsigned keyLength;
  int shadowed;  // an earlier field has the same name: a lookup by name never gives this one
  char type;
  unsigned width;
  unsigned decimals;
  uint32_t offset;  // from the start of the record (byte 0 is the deletion mark)
  int index;        // position - 1
  XbTable* table;
};

struct XbOrder {
  int recordNumberOrder;
};

struct XbTable {
  int fd = -1;
  int writable = 0;
  uint32_t recCount = 0;
  uint32_t headerLen = 0;
  uint32_t recLen = 0;
  std::vector<XbField> fields;
  std::vector<unsigned char> record;  // the current record
  uint32_t recNo = 0;                 // 0: no current record
  int recordHasNul = 0;               // the current record holds a NUL byte somewhere
  // Changes of the current record not yet written: per field, and the deletion mark.
  std::vector<unsigned char> fieldDirty;
  int markDirty = 0;
  int anyDirty = 0;
  int locked = 0;                            // the table lock is held (XbLock)
  int lookupHint = 0;                        // index of the field most likely asked for next
  unsigned char dateWritten[3] = {0, 0, 0};  // the last-update date this table last wrote
  XbOrder order = {1};
  XbOrder* selected = nullptr;
  // Read-ahead: records windowFirst .. windowFirst + windowCount - 1, room for windowRoom
  // records, grown as reads need it up to windowCap records.
  std::unique_ptr<unsigned char[]> window;
  uint32_t windowFirst = 0;
  uint32_t windowCount = 0;
  uint32_t windowRoom = 0;
  uint32_t windowCap = 0;
};

namespace {

uint32_t GetLe32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t GetLe16(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}
void PutLe16(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Reads or writes exactly size bytes at offset; 0 on success.
int ReadAt(int fd, void* buf, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, (char*)buf + done, size - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  return 0;
}
int WriteAt(int fd, const void* buf, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, (const char*)buf + done, size - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += (size_t)n;
  }
  return 0;
}

uint64_t RecordOffset(const XbTable* t, uint32_t recNo) {
  return uint64_t(t->headerLen) + uint64_t(recNo - 1) * t->recLen;
}

// Versions of dBase-format tables whose records this engine can read: dBase III to V, with or
// without memo files, and FoxPro / Visual FoxPro.
int KnownVersion(unsigned char v) {
  int level = v & 0x07;
  if (level == 3 || level == 4 || level == 5) return 1;
  return v == 0x30 || v == 0x31 || v == 0x32;
}

// Today's date as the header holds it.
void Today(unsigned char* date) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  date[0] = (unsigned char)(local.tm_year % 256);
  date[1] = (unsigned char)(local.tm_mon + 1);
  date[2] = (unsigned char)local.tm_mday;
}

// Sets the header's last-update date to today, unless this table wrote today's date already.
int WriteDate(XbTable* t) {
  unsigned char today[3];
  Today(today);
  if (memcmp(today, t->dateWritten, 3) == 0) return 0;
  if (WriteAt(t->fd, today, 3, kDateOffset) != 0) return -1;
  memcpy(t->dateWritten, today, 3);
  return 0;
}

// Writes today's date and the record count into the header (bytes 1 to 3 and 4 to 7).
int WriteCount(XbTable* t) {
  unsigned char head[7];
  Today(head);
  PutLe32(head + 3, t->recCount);
  if (WriteAt(t->fd, head, sizeof head, kDateOffset) != 0) return -1;
  memcpy(t->dateWritten, head, 3);
  return 0;
}

// Reads the record count from the header in the file, limited to the records the file holds.
int RefreshCount(XbTable* t) {
  unsigned char count[4];
  struct stat st;
  if (ReadAt(t->fd, count, 4, kCountOffset) != 0 || fstat(t->fd, &st) != 0) return -1;
  uint64_t size = (uint64_t)st.st_size;
  uint64_t held = size > t->headerLen ? (size - t->headerLen) / t->recLen : 0;
  uint32_t header = GetLe32(count);
  t->recCount = header < held ? header : uint32_t(held);
  return 0;
}

void DropWindow(XbTable* t) {
  t->windowCount = 0;
}

void ClearDirty(XbTable* t) {
  if (!t->anyDirty) return;
  memset(t->fieldDirty.data(), 0, t->fieldDirty.size());
  t->markDirty = 0;
  t->anyDirty = 0;
}

// Writes the changed parts of the current record: runs of neighbouring changed fields (and the
// deletion mark), never the bytes of fields this table did not change, so that a change another
// program made to another field of the record stays. 0 on success.
int WriteRecord(XbTable* t) {
  if (!t->anyDirty) return 0;
  if (t->recNo == 0 || !t->writable) {
    ClearDirty(t);
    return -1;
  }
  if (t->recNo >= t->windowFirst && t->recNo < t->windowFirst + t->windowCount) {
    memcpy(t->window.get() + uint64_t(t->recNo - t->windowFirst) * t->recLen, t->record.data(),
           t->recLen);
  }
  uint64_t base = RecordOffset(t, t->recNo);
  int failed = 0;
  uint32_t runStart = 0, runEnd = 0;  // the run of changed bytes being gathered
  auto flushRun = [&] {
    if (runEnd > runStart) {
      failed |= WriteAt(t->fd, t->record.data() + runStart, runEnd - runStart, base + runStart);
    }
    runStart = runEnd = 0;
  };
  if (t->markDirty) runEnd = 1;
  for (const XbField& f : t->fields) {
    if (!t->fieldDirty[size_t(f.index)]) continue;
    if (runEnd != f.offset) {
      flushRun();
      runStart = f.offset;
    }
    runEnd = f.offset + f.width;
  }
  flushRun();
  ClearDirty(t);
  failed |= WriteDate(t);
  return failed ? -1 : 0;
}

// Reads recNo from the file into buf. 0 on success.
int ReadRecordFromFile(XbTable* t, uint32_t recNo, unsigned char* buf) {
  return ReadAt(t->fd, buf, t->recLen, RecordOffset(t, recNo));
}

// Notes whether the current record holds a NUL byte, so that reading its fields need not look
// for one field by field.
void NoteNul(XbTable* t) {
  t->recordHasNul = memchr(t->record.data(), '\0', t->recLen) != nullptr;
}

// Makes recNo (1..count) the current record. 0 on success.
int LoadRecord(XbTable* t, uint32_t recNo) {
  WriteRecord(t);
  if (recNo < 1) return -1;
  if (recNo > t->recCount && (RefreshCount(t) != 0 || recNo > t->recCount)) return -1;
  if (recNo < t->windowFirst || recNo >= t->windowFirst + t->windowCount) {
    uint32_t want = t->windowCap;
    if (want > t->recCount - recNo + 1) want = t->recCount - recNo + 1;
    if (want > t->windowRoom) {
      // Room as the table needs it, never more than the cap: small tables stay small.
      std::unique_ptr<unsigned char[]> room(
          new (std::nothrow) unsigned char[size_t(want) * t->recLen]);
      if (!room) return -1;
      t->window = std::move(room);
      t->windowRoom = want;
    }
    ssize_t got;
    do {
      got = pread(t->fd, t->window.get(), size_t(want) * t->recLen, (off_t)RecordOffset(t, recNo));
    } while (got < 0 && errno == EINTR);
    t->windowFirst = recNo;
    t->windowCount = got > 0 ? uint32_t(size_t(got) / t->recLen) : 0;
    if (t->windowCount == 0) return -1;  // the file is shorter than its header says
  }
  memcpy(t->record.data(), t->window.get() + uint64_t(recNo - t->windowFirst) * t->recLen,
         t->recLen);
  t->recNo = recNo;
  NoteNul(t);
  return 0;
}

// Reads the record count and the current record from the file again; changes of the current
// record not yet written are laid over the fresh record and stay pending.
void RefreshFromFile(XbTable* t) {
  DropWindow(t);
  if (RefreshCount(t) != 0 || t->recNo == 0 || t->recNo > t->recCount) return;
  std::vector<unsigned char> fresh(t->recLen);
  if (ReadRecordFromFile(t, t->recNo, fresh.data()) != 0) return;
  if (t->markDirty) fresh[0] = t->record[0];
  for (const XbField& f : t->fields) {
    if (t->fieldDirty[size_t(f.index)]) {
      memcpy(fresh.data() + f.offset, t->record.data() + f.offset, f.width);
    }
  }
  t->record.swap(fresh);
  NoteNul(t);
}

// The table lock over the whole file (see XbLock). Waits; 0 on success.
int SetFileLock(XbTable* t, short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // start 0, length 0: every byte, also past the end of the file
  while (fcntl(t->fd, F_OFD_SETLKW, &lock) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

int TakeLock(XbTable* t) {
  return SetFileLock(t, t->writable ? F_WRLCK : F_RDLCK);
}

// Takes the table lock for one operation when the table does not hold it. Returns 1 when it
// was taken here (and must be released with ReleaseOwnLock), 0 when already held, -1 failed.
int TakeOwnLock(XbTable* t) {
  if (t->locked) return 0;
  return TakeLock(t) == 0 ? 1 : -1;
}
void ReleaseOwnLock(XbTable* t, int taken) {
  if (taken == 1) SetFileLock(t, F_UNLCK);
}

void FreeTable(XbTable* t) {
  if (!t) return;
  if (t->fd >= 0) close(t->fd);
  delete t;
}

// Reads and checks the header and the field descriptors of an open file. 0 when they are sound.
int ReadStructure(XbTable* t, uint64_t fileSize) {
  unsigned char head[kHeaderSize];
  if (fileSize < kHeaderSize + 1 || ReadAt(t->fd, head, kHeaderSize, 0) != 0) return -1;
  if (!KnownVersion(head[0])) return -1;
  t->recCount = GetLe32(head + kCountOffset);
  t->headerLen = GetLe16(head + 8);
  t->recLen = GetLe16(head + 10);
  if (t->headerLen < kHeaderSize + kDescriptorSize + 1 || t->headerLen > fileSize) return -1;
  if (t->recLen < 2) return -1;
  if (uint64_t(t->headerLen) + uint64_t(t->recCount) * t->recLen > fileSize) return -1;

  // Descriptors run from byte 32 to the terminator, which must lie inside the header.
  std::vector<unsigned char> desc(t->headerLen);
  if (ReadAt(t->fd, desc.data(), t->headerLen, 0) != 0) return -1;
  int count = 0;
  uint32_t pos = kHeaderSize;
  while (pos < t->headerLen && desc[pos] != kDescriptorEnd) {
    if (pos + kDescriptorSize > t->headerLen) break;
    ++count;
    pos += kDescriptorSize;
  }
  if (pos >= t->headerLen || desc[pos] != kDescriptorEnd || count == 0) return -1;
  t->fields.resize(size_t(count));
  uint32_t offset = 1;
  for (int i = 0; i < count; ++i) {
    const unsigned char* d = desc.data() + kHeaderSize + i * kDescriptorSize;
    XbField* f = &t->fields[size_t(i)];
    memset(f, 0, sizeof *f);
    memcpy(f->name, d, 11);
    f->name[11] = '\0';
    for (size_t k = 0; f->name[k] != '\0'; ++k) {
      f->key[k] = AsciiUpper(f->name[k]);
      f->lowerKey[k] =
          f->key[k] >= 'A' && f->key[k] <= 'Z' ? char(f->key[k] - 'A' + 'a') : f->key[k];
    }
    f->keyLength = unsigned(strlen(f->key));
    f->type = AsciiUpper(char(d[11]));
    f->width = d[16];
    f->decimals = d[17];
    f->offset = offset;
    f->index = i;
    f->table = t;
    if (f->width == 0 || f->name[0] == '\0') return -1;
    offset += f->width;
  }
  // A damaged or odd table may name two fields alike; the name stands for the first of them.
  for (size_t i = 1; i < t->fields.size(); ++i) {
    for (size_t j = 0; j < i && !t->fields[i].shadowed; ++j) {
      t->fields[i].shadowed = memcmp(t->fields[i].key, t->fields[j].key, kKeySize) == 0;
    }
  }
  if (offset > t->recLen) return -1;  // the fields run past the record
  return 0;
}

// Allocates the record buffer and the read-ahead window and positions on the first record.
void PrepareBuffers(XbTable* t) {
  t->windowCap = kWindowBytes / t->recLen;
  if (t->windowCap == 0) t->windowCap = 1;
  t->record.assign(t->recLen, ' ');
  t->fieldDirty.assign(t->fields.size(), 0);
  t->selected = &t->order;
  if (t->recCount > 0) LoadRecord(t, 1);
}

int ValidName(const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len > kMaxNameLength) return 0;
  char first = AsciiUpper(name[0]);
  if (first < 'A' || first > 'Z') return 0;
  for (size_t i = 1; i < len; ++i) {
    char c = AsciiUpper(name[i]);
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return 0;
  }
  return 1;
}

// The field kinds this engine writes, in the widths dBase III gives them.
int ValidNewField(const XbNewField* f) {
  if (!ValidName(f->name)) return 0;
  switch (AsciiUpper(char(f->type))) {
    case 'L':
    case 'D':
      return 1;  // fixed widths
    case 'C':
      return f->width >= 1 && f->width <= kXbMaxFieldWidth;
    case 'N':
    case 'F':
      if (f->width < 1 || f->width > kXbMaxFieldWidth) return 0;
      return f->decimals == 0 || f->decimals + 2 <= f->width;
    default:
      return 0;  // memo, general, binary, picture and every other letter
  }
}

unsigned NewFieldWidth(const XbNewField* f) {
  char type = AsciiUpper(char(f->type));
  if (type == 'L') return 1;
  if (type == 'D') return 8;
  return f->width;
}

bool IsNumericType(char type) {
  return type == 'N' || type == 'F';
}

// Fills a field of the current record with text of exactly len bytes, right- or left-aligned.
void StoreText(XbField* f, const char* text, size_t len, int rightAlign) {
  XbTable* t = f->table;
  if (t->recNo == 0) return;
  unsigned char* dst = t->record.data() + f->offset;
  memset(dst, ' ', f->width);
  if (len > f->width) {
    if (rightAlign) {
      memset(dst, '*', f->width);  // a number that does not fit
    } else {
      memcpy(dst, text, f->width);
    }
  } else {
    memcpy(dst + (rightAlign ? f->width - len : 0), text, len);
  }
  t->fieldDirty[size_t(f->index)] = 1;
  t->anyDirty = 1;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// A number as YYYYMMDD into the 8 characters of a date field; 0 is the empty date. 0 on success.
int StoreDate(XbField* f, double value) {
  if (value == 0) {
    StoreText(f, "", 0, 0);
    return 0;
  }
  if (value != std::floor(value) || value < 10101 || value > 99991231) return -1;
  long v = long(value);
  int year = int(v / 10000), month = int(v / 100 % 100), day = int(v % 100);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return -1;
  char text[16];
  snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  StoreText(f, text, 8, 0);
  return 0;
}

}  // namespace

int XbInitContext(XbContext* ctx) {
  if (ctx) std::atomic_ref<int>(ctx->ready).store(1);
  return 0;
}

XbTable* XbOpen(XbContext* ctx, const char* name) {
  if (!ctx || !name) return nullptr;
  XbTable* t = new (std::nothrow) XbTable();
  if (!t) return nullptr;
  t->fd = open(name, O_RDWR | O_CLOEXEC);
  t->writable = t->fd >= 0;
  if (t->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    t->fd = open(name, O_RDONLY | O_CLOEXEC);
  }
  struct stat st;
  int sound = 0;
  try {
    sound = t->fd >= 0 && fstat(t->fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadStructure(t, (uint64_t)st.st_size) == 0;
    if (sound) PrepareBuffers(t);
  } catch (const std::bad_alloc&) {
    sound = 0;
  }
  if (!sound) {
    FreeTable(t);
    return nullptr;
  }
  return t;
}

XbTable* XbCreate(XbContext* ctx, const char* name, const XbNewField* fields, const void* index) {
  if (!ctx || !name || !fields || index) return nullptr;
  int count = 0;
  uint32_t recLen = 1;
  for (const XbNewField* f = fields; f->name; ++f) {
    if (!ValidNewField(f)) return nullptr;
    for (const XbNewField* g = fields; g != f; ++g) {
      if (strcasecmp(g->name, f->name) == 0) return nullptr;
    }
    recLen += NewFieldWidth(f);
    ++count;
  }
  uint32_t headerLen = kHeaderSize + kDescriptorSize * uint32_t(count) + 1;
  if (count == 0 || recLen > kXbMaxRecordLength || headerLen > 65535) return nullptr;

  std::vector<unsigned char> image(size_t(headerLen) + 1, 0);
  image[0] = kVersionDbase3;
  Today(&image[kDateOffset]);
  PutLe16(&image[8], headerLen);
  PutLe16(&image[10], recLen);
  for (int i = 0; i < count; ++i) {
    unsigned char* d = &image[kHeaderSize + i * kDescriptorSize];
    for (size_t k = 0; fields[i].name[k] != '\0'; ++k)
      d[k] = (unsigned char)AsciiUpper(fields[i].name[k]);
    char type = AsciiUpper(char(fields[i].type));
    d[11] = (unsigned char)type;
    d[16] = (unsigned char)NewFieldWidth(&fields[i]);
    d[17] = IsNumericType(type) ? (unsigned char)fields[i].decimals : 0;
  }
  image[headerLen - 1] = kDescriptorEnd;
  image[headerLen] = kEndOfFile;

  int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int failed = fd < 0 || WriteAt(fd, image.data(), image.size(), 0) != 0;
  if (fd >= 0) close(fd);
  if (failed) return nullptr;
  return XbOpen(ctx, name);
}

void XbClose(XbTable* table) {
  if (!table) return;
  WriteRecord(table);
  FreeTable(table);  // closing the descriptor releases its lock
}

XbOrder* XbDefaultOrder(XbTable* table) {
  return table ? &table->order : nullptr;
}

void XbSelectOrder(XbTable* table, XbOrder* order) {
  if (table && order == &table->order) table->selected = order;
}

int XbTop(XbTable* table) {
  if (!table) return -1;
  WriteRecord(table);
  DropWindow(table);  // the first record is read afresh from the file
  if (RefreshCount(table) != 0) return -1;
  return LoadRecord(table, 1);
}

int XbBottom(XbTable* table) {
  if (!table) return -1;
  WriteRecord(table);
  DropWindow(table);
  if (RefreshCount(table) != 0) return -1;
  return LoadRecord(table, table->recCount);
}

int XbGo(XbTable* table, uint32_t recNo) {
  return table ? LoadRecord(table, recNo) : -1;
}

int XbSkip(XbTable* table, long count) {
  if (!table || table->recCount == 0) return -1;
  int64_t target = int64_t(table->recNo) + count;
  int stopped = 0;
  if (target < 1) {
    target = 1;
    stopped = 1;
  } else if (target > int64_t(table->recCount)) {
    target = table->recCount;
    stopped = 1;
  }
  if (LoadRecord(table, uint32_t(target)) != 0) return -1;
  return stopped;
}

uint32_t XbRecNo(XbTable* table) {
  return table ? table->recNo : 0;
}
uint32_t XbRecCount(XbTable* table) {
  return table ? table->recCount : 0;
}

int XbDeleted(XbTable* table) {
  return table && table->recNo > 0 && table->record[0] == kDeletedMark;
}

void XbLock(XbTable* table) {
  if (!table || TakeLock(table) != 0) return;
  table->locked = 1;
  RefreshFromFile(table);
}

void XbUnlock(XbTable* table) {
  if (!table || !table->locked) return;
  SetFileLock(table, F_UNLCK);
  table->locked = 0;
}

int XbFlush(XbTable* table) {
  if (!table) return -1;
  int failed = WriteRecord(table) != 0;
  if (table->writable) failed |= fdatasync(table->fd) != 0;
  return failed;
}

namespace {
// 1 when name is the field's name, without regard to ASCII case, and no earlier field has it. A
// shorter name stops at its terminator, which no character of the key matches, so nothing past
// it is read.
inline int NameIs(const XbField& field, const char* name) {
  if (field.shadowed) return 0;
  for (unsigned i = 0; i < field.keyLength; ++i) {
    if (name[i] != field.key[i] && name[i] != field.lowerKey[i]) return 0;
  }
  return name[field.keyLength] == '\0';
}
}  // namespace

int XbFieldNumber(XbTable* table, const char* name) {
  if (!table || !name || name[0] == '\0') return 0;
  // Callers mostly read the fields in table order: the field after the last one found first.
  const int count = int(table->fields.size());
  const XbField* fields = table->fields.data();
  int i = table->lookupHint;
  for (int step = 0; step < count; ++step, ++i) {
    if (i == count) i = 0;
    if (NameIs(fields[i], name)) {
      table->lookupHint = i + 1 < count ? i + 1 : 0;
      return i + 1;
    }
  }
  return 0;
}

int XbFieldCount(XbTable* table) {
  return table ? int(table->fields.size()) : 0;
}

XbField* XbFieldAt(XbTable* table, int position) {
  if (!table || position < 1 || position > int(table->fields.size())) return nullptr;
  return &table->fields[size_t(position - 1)];
}

unsigned XbFieldWidth(XbField* field) {
  return field ? field->width : 0;
}
unsigned XbFieldDecimals(XbField* field) {
  return field ? field->decimals : 0;
}
char XbFieldType(XbField* field) {
  return field ? field->type : '\0';
}
const char* XbFieldName(XbField* field) {
  return field ? field->name : "";
}

const char* XbFieldTrimmed(XbField* field, size_t* length) {
  *length = 0;
  if (!field || field->table->recNo == 0) return "";
  const char* data = reinterpret_cast<const char*>(field->table->record.data()) + field->offset;
  size_t len = field->width;
  if (field->table->recordHasNul) {
    if (const void* nul = memchr(data, '\0', len))
      len = size_t(static_cast<const char*>(nul) - data);
  }
  // Blanks eight at a time, then one by one.
  static const uint64_t kBlanks = 0x2020202020202020ULL;
  while (len >= 8) {
    uint64_t tail;
    memcpy(&tail, data + len - 8, 8);
    if (tail != kBlanks) break;
    len -= 8;
  }
  while (len > 0 && data[len - 1] == ' ') --len;
  *length = len;
  return data;
}

void XbFieldCopyText(XbField* field, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!field || field->table->recNo == 0) return;
  size_t n = field->width < size - 1 ? field->width : size - 1;
  memcpy(buf, field->table->record.data() + field->offset, n);
  buf[n] = '\0';
}

long XbFieldInt(XbField* field) {
  if (!field || field->table->recNo == 0) return 0;
  const unsigned char* p = field->table->record.data() + field->offset;
  const unsigned char* end = p + field->width;
  if (field->type == 'L') return *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
  while (p < end && *p == ' ') ++p;
  int negative = 0;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return long(value);
}

void XbAssignText(XbField* field, const char* text) {
  if (!field || !text) return;
  if (IsNumericType(field->type) && strlen(text) != field->width) {
    // A whole stored text stays as it is; anything else is a number to right-align.
    while (*text == ' ') ++text;
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') --len;
    StoreText(field, text, len, 1);
  } else {
    StoreText(field, text, strlen(text), 0);
  }
}

int XbAssignDouble(XbField* field, double value) {
  if (!field || !std::isfinite(value)) return -1;
  if (field->type == 'L') {
    StoreText(field, value != 0 ? "T" : "F", 1, 0);
    return 0;
  }
  if (field->type == 'D') return StoreDate(field, value);
  char text[kXbMaxFieldWidth + 64];
  int numeric = IsNumericType(field->type);
  int decimals = numeric ? int(field->decimals) : 0;
  int len = snprintf(text, sizeof text, "%.*f", decimals, value);
  if (len < 0 || size_t(len) >= sizeof text) len = int(field->width) + 1;  // does not fit
  StoreText(field, text, size_t(len), numeric);
  return 0;
}

int XbAppend(XbTable* table) {
  if (!table || !table->writable) return -1;
  if (WriteRecord(table) != 0) return -1;
  int taken = TakeOwnLock(table);
  if (taken < 0) return -1;
  int failed = RefreshCount(table) != 0 || table->recCount == UINT32_MAX;
  if (!failed) {
    uint32_t recNo = table->recCount + 1;
    std::vector<unsigned char> image(size_t(table->recLen) + 1, ' ');
    image[table->recLen] = kEndOfFile;
    failed = WriteAt(table->fd, image.data(), image.size(), RecordOffset(table, recNo)) != 0;
    if (!failed) {
      table->recCount = recNo;
      failed = WriteCount(table) != 0;
      memcpy(table->record.data(), image.data(), table->recLen);
      table->recNo = recNo;
    }
  }
  ReleaseOwnLock(table, taken);
  return failed ? -1 : 0;
}

void XbBlank(XbTable* table) {
  if (!table || table->recNo == 0) return;
  memset(table->record.data() + 1, ' ', table->recLen - 1);
  memset(table->fieldDirty.data(), 1, table->fieldDirty.size());
  table->anyDirty = 1;
}

namespace {
void SetMark(XbTable* table, unsigned char mark) {
  if (!table || table->recNo == 0) return;
  table->record[0] = mark;
  table->markDirty = 1;
  table->anyDirty = 1;
}
}  // namespace

void XbDelete(XbTable* table) {
  SetMark(table, kDeletedMark);
}

void XbRecall(XbTable* table) {
  SetMark(table, ' ');
}

void XbPack(XbTable* table) {
  if (!table || !table->writable) return;
  WriteRecord(table);
  int taken = TakeOwnLock(table);
  if (taken < 0) return;
  DropWindow(table);
  if (RefreshCount(table) == 0) {
    uint32_t kept = 0;
    for (uint32_t r = 1; r <= table->recCount; ++r) {
      if (ReadRecordFromFile(table, r, table->record.data()) != 0) break;
      if (table->record[0] == kDeletedMark) continue;
      ++kept;
      if (kept != r) {
        WriteAt(table->fd, table->record.data(), table->recLen, RecordOffset(table, kept));
      }
    }
    table->recCount = kept;
    unsigned char end = kEndOfFile;
    uint64_t endOffset = RecordOffset(table, kept + 1);
    WriteAt(table->fd, &end, 1, endOffset);
    if (ftruncate(table->fd, (off_t)(endOffset + 1)) != 0) {
      // The file keeps its old length; the count below still says where the records end.
    }
    WriteCount(table);
  }
  ReleaseOwnLock(table, taken);
  table->recNo = 0;
  memset(table->record.data(), ' ', table->recLen);
  if (table->recCount > 0) LoadRecord(table, 1);
}
