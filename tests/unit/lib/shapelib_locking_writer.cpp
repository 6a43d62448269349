// A second dBase writer for the two-writer tests: shapelib's C library changes a table (fields
// TAG, NUM) while holding fcntl byte locks where Clipper and Harbour programs lock, 1000000000
// for the header (appends) and 1000000000 + record number for a record.
// Commands: append PATH TAG COUNT | change PATH RECNO VALUE | hold PATH RECNO VALUE MS READY |
// trylock PATH RECNO (exit 3 when the record is locked by someone else).
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr off_t kLockBase = 1000000000;

int LockByte(int fd, off_t offset, short type, int wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  while (fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) != 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

int SetTag(const char* path, int recno, const char* value) {
  DBFHandle dbf = DBFOpen(path, "r+b");
  if (!dbf) return 1;
  int ok = DBFWriteStringAttribute(dbf, recno - 1, DBFGetFieldIndex(dbf, "TAG"), value);
  DBFClose(dbf);  // closing a descriptor of the file ends this process's locks on it too
  return ok ? 0 : 1;
}

int Append(const char* path, const char* tag, int count) {
  int fd = open(path, O_RDWR);
  if (fd < 0) return 1;
  for (int i = 0; i < count; ++i) {
    if (LockByte(fd, kLockBase, F_WRLCK, 1) != 0) return 1;
    DBFHandle dbf = DBFOpen(path, "r+b");
    if (!dbf) return 1;
    int record = DBFGetRecordCount(dbf);
    int ok = DBFWriteStringAttribute(dbf, record, DBFGetFieldIndex(dbf, "TAG"), tag) &&
             DBFWriteIntegerAttribute(dbf, record, DBFGetFieldIndex(dbf, "NUM"), i);
    DBFClose(dbf);
    LockByte(fd, kLockBase, F_UNLCK, 0);
    if (!ok) return 1;
  }
  close(fd);
  return 0;
}

int Change(const char* path, int recno, const char* value) {
  int fd = open(path, O_RDWR);
  if (fd < 0 || LockByte(fd, kLockBase + recno, F_WRLCK, 1) != 0) return 1;
  int result = SetTag(path, recno, value);
  close(fd);
  return result;
}

// Locks the record, says so through the ready file, and changes it before letting go.
int Hold(const char* path, int recno, const char* value, int ms, const char* ready) {
  int fd = open(path, O_RDWR);
  if (fd < 0 || LockByte(fd, kLockBase + recno, F_WRLCK, 1) != 0) return 1;
  int readyFd = open(ready, O_WRONLY | O_CREAT, 0644);
  if (readyFd >= 0) close(readyFd);
  usleep(useconds_t(ms) * 1000);
  int result = SetTag(path, recno, value);
  close(fd);
  return result;
}

int TryLock(const char* path, int recno) {
  int fd = open(path, O_RDWR);
  if (fd < 0) return 1;
  int result = LockByte(fd, kLockBase + recno, F_WRLCK, 0) == 0 ? 0 : 3;
  close(fd);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* command = argv[1];
  const char* path = argv[2];
  if (strcmp(command, "append") == 0 && argc == 5) return Append(path, argv[3], atoi(argv[4]));
  if (strcmp(command, "change") == 0 && argc == 5) return Change(path, atoi(argv[3]), argv[4]);
  if (strcmp(command, "hold") == 0 && argc == 7) {
    return Hold(path, atoi(argv[3]), argv[4], atoi(argv[5]), argv[6]);
  }
  if (strcmp(command, "trylock") == 0 && argc == 4) return TryLock(path, atoi(argv[3]));
  return 2;
}
