// The dBase table engine: reads and writes dBase III tables with POSIX file calls, checking
// every header value against the file's real size so that a damaged table is never read past.
#include "platform/xbase/xbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr unsigned char kVersionDbase3 = 0x03;
constexpr unsigned char kDescriptorEnd = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr unsigned char kDeletedMark = '*';
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kWindowBytes = 64 * 1024;  // read-ahead of whole records
constexpr unsigned kMaxNameLength = 10;

}  // namespace

struct XbField {
  char name[kMaxNameLength + 2];
  char type;
  unsigned width;
  unsigned decimals;
  uint32_t offset;  // from the start of the record (byte 0 is the deletion mark)
  XbTable* table;
};

struct XbOrder {
  int recordNumberOrder;
};

struct XbTable {
  int fd;
  int writable;
  uint32_t recCount;
  uint32_t headerLen;
  uint32_t recLen;
  int fieldCount;
  XbField* fields;
  unsigned char* record;  // the current record
  uint32_t recNo;         // 0: no current record
  int recordDirty;
  int headerDirty;
  int locked;
  XbOrder order;
  XbOrder* selected;
  unsigned char* window;  // copies of records windowFirst .. windowFirst + windowCount - 1
  uint32_t windowFirst;
  uint32_t windowCount;
  uint32_t windowCap;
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

void SetDate(unsigned char* header) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  header[1] = (unsigned char)(local.tm_year % 256);
  header[2] = (unsigned char)(local.tm_mon + 1);
  header[3] = (unsigned char)local.tm_mday;
}

int WriteHeader(XbTable* t) {
  unsigned char head[8];
  if (ReadAt(t->fd, head, 1, 0) != 0) return -1;
  SetDate(head);
  PutLe32(head + 4, t->recCount);
  if (WriteAt(t->fd, head + 1, 7, 1) != 0) return -1;
  t->headerDirty = 0;
  return 0;
}

void DropWindow(XbTable* t) {
  t->windowCount = 0;
}

// Writes the current record when it was changed. 0 on success.
int WriteRecord(XbTable* t) {
  if (!t->recordDirty) return 0;
  t->recordDirty = 0;
  if (t->recNo == 0 || !t->writable) return -1;
  if (t->recNo >= t->windowFirst && t->recNo < t->windowFirst + t->windowCount) {
    memcpy(t->window + uint64_t(t->recNo - t->windowFirst) * t->recLen, t->record, t->recLen);
  }
  return WriteAt(t->fd, t->record, t->recLen, RecordOffset(t, t->recNo));
}

// Makes recNo (1..count) the current record. 0 on success.
int LoadRecord(XbTable* t, uint32_t recNo) {
  WriteRecord(t);
  if (recNo < 1 || recNo > t->recCount) return -1;
  if (recNo < t->windowFirst || recNo >= t->windowFirst + t->windowCount) {
    uint32_t want = t->windowCap;
    if (want > t->recCount - recNo + 1) want = t->recCount - recNo + 1;
    ssize_t got;
    do {
      got = pread(t->fd, t->window, size_t(want) * t->recLen, (off_t)RecordOffset(t, recNo));
    } while (got < 0 && errno == EINTR);
    t->windowFirst = recNo;
    t->windowCount = got > 0 ? uint32_t(size_t(got) / t->recLen) : 0;
    if (t->windowCount == 0) return -1;  // the file is shorter than its header says
  }
  memcpy(t->record, t->window + uint64_t(recNo - t->windowFirst) * t->recLen, t->recLen);
  t->recNo = recNo;
  return 0;
}

void FreeTable(XbTable* t) {
  if (!t) return;
  if (t->fd >= 0) close(t->fd);
  free(t->fields);
  free(t->record);
  free(t->window);
  free(t);
}

// Reads and checks the header and the field descriptors of an open file. 0 when they are sound.
int ReadStructure(XbTable* t, uint64_t fileSize) {
  unsigned char head[kHeaderSize];
  if (fileSize < kHeaderSize + 1 || ReadAt(t->fd, head, kHeaderSize, 0) != 0) return -1;
  if (!KnownVersion(head[0])) return -1;
  t->recCount = GetLe32(head + 4);
  t->headerLen = GetLe16(head + 8);
  t->recLen = GetLe16(head + 10);
  if (t->headerLen < kHeaderSize + kDescriptorSize + 1 || t->headerLen > fileSize) return -1;
  if (t->recLen < 2) return -1;
  if (uint64_t(t->headerLen) + uint64_t(t->recCount) * t->recLen > fileSize) return -1;

  // Descriptors run from byte 32 to the terminator, which must lie inside the header.
  unsigned char* desc = (unsigned char*)malloc(t->headerLen);
  if (!desc || ReadAt(t->fd, desc, t->headerLen, 0) != 0) {
    free(desc);
    return -1;
  }
  int count = 0;
  uint32_t pos = kHeaderSize;
  while (pos < t->headerLen && desc[pos] != kDescriptorEnd) {
    if (pos + kDescriptorSize > t->headerLen) break;
    ++count;
    pos += kDescriptorSize;
  }
  if (pos >= t->headerLen || desc[pos] != kDescriptorEnd || count == 0) {
    free(desc);
    return -1;
  }
  t->fields = (XbField*)calloc((size_t)count, sizeof(XbField));
  if (!t->fields) {
    free(desc);
    return -1;
  }
  uint32_t offset = 1;
  for (int i = 0; i < count; ++i) {
    const unsigned char* d = desc + kHeaderSize + i * kDescriptorSize;
    XbField* f = &t->fields[i];
    memcpy(f->name, d, 11);
    f->name[11] = '\0';
    f->type = (char)toupper(d[11]);
    f->width = d[16];
    f->decimals = d[17];
    f->offset = offset;
    f->table = t;
    offset += f->width;
  }
  free(desc);
  t->fieldCount = count;
  for (int i = 0; i < count; ++i) {
    if (t->fields[i].width == 0 || t->fields[i].name[0] == '\0') return -1;
  }
  if (offset > t->recLen) return -1;  // the fields run past the record
  return 0;
}

// Allocates the record buffer and the read-ahead window and positions on the first record.
int PrepareBuffers(XbTable* t) {
  t->windowCap = kWindowBytes / t->recLen;
  if (t->windowCap == 0) t->windowCap = 1;
  t->record = (unsigned char*)malloc(t->recLen);
  t->window = (unsigned char*)malloc(size_t(t->windowCap) * t->recLen);
  if (!t->record || !t->window) return -1;
  memset(t->record, ' ', t->recLen);
  t->order.recordNumberOrder = 1;
  t->selected = &t->order;
  if (t->recCount > 0) LoadRecord(t, 1);
  return 0;
}

XbTable* NewTable() {
  XbTable* t = (XbTable*)calloc(1, sizeof(XbTable));
  if (t) t->fd = -1;
  return t;
}

int ValidNewField(const FIELD4INFO* f) {
  size_t len = strlen(f->name);
  if (len == 0 || len > kMaxNameLength) return 0;
  int type = toupper(f->type);
  if (type == 'L') return f->width == 1 || f->width == 0;
  if (type == 'D') return f->width == 8 || f->width == 0;
  if (f->width < 1 || f->width > kXbMaxFieldWidth) return 0;
  if ((type == 'N' || type == 'F') && f->decimals > 0 && f->decimals + 2 > f->width) return 0;
  return 1;
}

unsigned NewFieldWidth(const FIELD4INFO* f) {
  int type = toupper(f->type);
  if (type == 'L') return 1;
  if (type == 'D') return 8;
  return f->width;
}

// Fills a field of the current record with text of exactly len bytes, right- or left-aligned.
void StoreText(XbField* f, const char* text, size_t len, int rightAlign) {
  XbTable* t = f->table;
  if (t->recNo == 0) return;
  unsigned char* dst = t->record + f->offset;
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
  t->recordDirty = 1;
}

int IsNumericType(int type) {
  type = toupper(type);
  return type == 'N' || type == 'F';
}
int IsNumeric(const XbField* f) {
  return IsNumericType(f->type);
}

}  // namespace

int XbInitContext(XbContext* ctx) {
  if (ctx) std::atomic_ref<int>(ctx->ready).store(1);
  return 0;
}

XbTable* XbOpen(XbContext* ctx, const char* name) {
  if (!ctx || !name) return nullptr;
  XbTable* t = NewTable();
  if (!t) return nullptr;
  t->fd = open(name, O_RDWR | O_CLOEXEC);
  t->writable = t->fd >= 0;
  if (t->fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    t->fd = open(name, O_RDONLY | O_CLOEXEC);
  }
  struct stat st;
  if (t->fd < 0 || fstat(t->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      ReadStructure(t, (uint64_t)st.st_size) != 0 || PrepareBuffers(t) != 0) {
    FreeTable(t);
    return nullptr;
  }
  return t;
}

XbTable* XbCreate(XbContext* ctx, const char* name, const FIELD4INFO* fields, const void* index) {
  if (!ctx || !name || !fields || index) return nullptr;
  int count = 0;
  uint32_t recLen = 1;
  for (const FIELD4INFO* f = fields; f->name; ++f) {
    if (!ValidNewField(f)) return nullptr;
    for (const FIELD4INFO* g = fields; g != f; ++g) {
      if (strcasecmp(g->name, f->name) == 0) return nullptr;
    }
    recLen += NewFieldWidth(f);
    ++count;
  }
  uint32_t headerLen = kHeaderSize + kDescriptorSize * uint32_t(count) + 1;
  if (count == 0 || recLen > kXbMaxRecordLength || headerLen > 65535) return nullptr;

  size_t size = headerLen + 1;
  unsigned char* image = (unsigned char*)calloc(1, size);
  if (!image) return nullptr;
  image[0] = kVersionDbase3;
  SetDate(image);
  PutLe16(image + 8, headerLen);
  PutLe16(image + 10, recLen);
  for (int i = 0; i < count; ++i) {
    unsigned char* d = image + kHeaderSize + i * kDescriptorSize;
    for (size_t k = 0; k < strlen(fields[i].name); ++k)
      d[k] = (unsigned char)toupper(fields[i].name[k]);
    d[11] = (unsigned char)toupper(fields[i].type);
    d[16] = (unsigned char)NewFieldWidth(&fields[i]);
    d[17] = IsNumericType(fields[i].type) ? (unsigned char)fields[i].decimals : 0;
  }
  image[headerLen - 1] = kDescriptorEnd;
  image[headerLen] = kEndOfFile;

  int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int failed = fd < 0 || WriteAt(fd, image, size, 0) != 0;
  free(image);
  if (fd >= 0) close(fd);
  if (failed) return nullptr;
  return XbOpen(ctx, name);
}

void XbClose(XbTable* table) {
  if (!table) return;
  WriteRecord(table);
  if (table->headerDirty) WriteHeader(table);
  FreeTable(table);  // closing the descriptor releases its locks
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
  return LoadRecord(table, 1);
}

int XbBottom(XbTable* table) {
  if (!table) return -1;
  WriteRecord(table);
  DropWindow(table);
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

namespace {
void SetFileLock(XbTable* table, short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // start 0, length 0: the whole file, also as it grows
  while (fcntl(table->fd, F_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}
}  // namespace

void XbLock(XbTable* table) {
  if (!table) return;
  SetFileLock(table, table->writable ? F_WRLCK : F_RDLCK);
  table->locked = 1;
}

void XbUnlock(XbTable* table) {
  if (!table || !table->locked) return;
  SetFileLock(table, F_UNLCK);
  table->locked = 0;
}

int XbFlush(XbTable* table) {
  if (!table) return -1;
  int failed = WriteRecord(table) != 0;
  if (table->headerDirty) failed |= WriteHeader(table) != 0;
  if (table->writable) failed |= fdatasync(table->fd) != 0;
  return failed;
}

namespace {
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Field names compared without regard to ASCII case, independent of the locale.
int SameName(const char* a, const char* b) {
  for (; *a && AsciiUpper(*a) == AsciiUpper(*b); ++a, ++b) {
  }
  return AsciiUpper(*a) == AsciiUpper(*b);
}
}  // namespace

int XbFieldNumber(XbTable* table, const char* name) {
  if (!table || !name) return 0;
  for (int i = 0; i < table->fieldCount; ++i) {
    if (SameName(table->fields[i].name, name)) return i + 1;
  }
  return 0;
}

int XbFieldCount(XbTable* table) {
  return table ? table->fieldCount : 0;
}

XbField* XbFieldAt(XbTable* table, int position) {
  if (!table || position < 1 || position > table->fieldCount) return nullptr;
  return &table->fields[position - 1];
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

void XbFieldCopyText(XbField* field, char* buf, size_t size) {
  if (!buf || size == 0) return;
  buf[0] = '\0';
  if (!field || field->table->recNo == 0) return;
  size_t n = field->width < size - 1 ? field->width : size - 1;
  memcpy(buf, field->table->record + field->offset, n);
  buf[n] = '\0';
}

long XbFieldInt(XbField* field) {
  if (!field || field->table->recNo == 0) return 0;
  const unsigned char* p = field->table->record + field->offset;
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
  if (IsNumeric(field) && strlen(text) != field->width) {  // a whole stored text stays as it is
    while (*text == ' ') ++text;
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') --len;
    StoreText(field, text, len, 1);
  } else {
    StoreText(field, text, strlen(text), 0);
  }
}

void XbAssignDouble(XbField* field, double value) {
  if (!field) return;
  char text[kXbMaxFieldWidth + 64];
  if (field->type == 'L') {
    StoreText(field, value != 0 ? "T" : "F", 1, 0);
    return;
  }
  int decimals = IsNumeric(field) ? int(field->decimals) : 0;
  int len = snprintf(text, sizeof text, "%.*f", decimals, value);
  if (len < 0 || size_t(len) >= sizeof text) len = int(field->width) + 1;  // does not fit
  StoreText(field, text, size_t(len), IsNumeric(field));
}

int XbAppend(XbTable* table) {
  if (!table || !table->writable) return -1;
  if (WriteRecord(table) != 0) return -1;
  if (table->recCount == UINT32_MAX) return -1;
  uint32_t recNo = table->recCount + 1;
  unsigned char* image = (unsigned char*)malloc(size_t(table->recLen) + 1);
  if (!image) return -1;
  memset(image, ' ', table->recLen);
  image[table->recLen] = kEndOfFile;
  int failed = WriteAt(table->fd, image, size_t(table->recLen) + 1, RecordOffset(table, recNo));
  if (!failed) {
    table->recCount = recNo;
    failed = WriteHeader(table);
    memcpy(table->record, image, table->recLen);
    table->recNo = recNo;
  }
  free(image);
  return failed;
}

void XbBlank(XbTable* table) {
  if (!table || table->recNo == 0) return;
  memset(table->record + 1, ' ', table->recLen - 1);
  table->recordDirty = 1;
}

void XbDelete(XbTable* table) {
  if (!table || table->recNo == 0) return;
  table->record[0] = kDeletedMark;
  table->recordDirty = 1;
}

void XbRecall(XbTable* table) {
  if (!table || table->recNo == 0) return;
  table->record[0] = ' ';
  table->recordDirty = 1;
}

void XbPack(XbTable* table) {
  if (!table || !table->writable) return;
  WriteRecord(table);
  DropWindow(table);
  uint32_t kept = 0;
  for (uint32_t r = 1; r <= table->recCount; ++r) {
    if (ReadAt(table->fd, table->record, table->recLen, RecordOffset(table, r)) != 0) break;
    if (table->record[0] == kDeletedMark) continue;
    ++kept;
    if (kept != r) WriteAt(table->fd, table->record, table->recLen, RecordOffset(table, kept));
  }
  table->recCount = kept;
  unsigned char end = kEndOfFile;
  uint64_t endOffset = RecordOffset(table, kept + 1);
  WriteAt(table->fd, &end, 1, endOffset);
  if (ftruncate(table->fd, (off_t)(endOffset + 1)) != 0) table->headerDirty = 1;
  WriteHeader(table);
  table->recNo = 0;
  memset(table->record, ' ', table->recLen);
  if (kept > 0) LoadRecord(table, 1);
}
