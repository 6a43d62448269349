// CDosFile and CLogFile on POSIX descriptors: the old open modes become open flags and
// advisory byte locks, ReadLine cuts lines at CR LF and re-positions after each line.
#include "lib/dos_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Sharing is kept with open-file-description byte locks far beyond any real file size: each
// open holds a shared lock on the bytes that stand for its access and for what it denies, and
// checks before that nobody holds a byte that conflicts with it.
constexpr off_t kLockBase = INT64_MAX - 16;
constexpr off_t kAccessRead = kLockBase + 0;
constexpr off_t kAccessWrite = kLockBase + 1;
constexpr off_t kDenyRead = kLockBase + 2;
constexpr off_t kDenyWrite = kLockBase + 3;

// 1 when another open holds the byte.
int ByteHeldByOther(int fd, off_t byte) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return 0;
  return lock.l_type != F_UNLCK;
}

int HoldByte(int fd, off_t byte) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 1 : 0;
}

// Takes the short whole-file lock under which opens check and record their sharing. Opens
// through this class hold it for a moment only; another program may hold it for as long as it
// likes, so an open gives up (EACCES) after kCheckLockWaitMs instead of waiting for it.
constexpr int kCheckLockWaitMs = 1000;
constexpr int kCheckLockStepMs = 5;

int TakeCheckLock(int fd) {
  for (int waited = 0;; waited += kCheckLockStepMs) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno != EWOULDBLOCK && errno != EINTR) return 0;
    if (waited >= kCheckLockWaitMs) {
      errno = EACCES;
      return 0;
    }
    struct timespec pause = {0, kCheckLockStepMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// Checks the sharing of an open with the given access against the opens that exist, and
// records its own access and denials. The check and the record happen under a short whole-file
// lock so that two opens cannot both pass the check. Returns 1 when the open may go on.
int ShareFile(int fd, int wantRead, int wantWrite, int denyRead, int denyWrite) {
  if (!TakeCheckLock(fd)) return 0;
  int ok = 1;
  if ((wantRead && ByteHeldByOther(fd, kDenyRead)) ||
      (wantWrite && ByteHeldByOther(fd, kDenyWrite)) ||
      (denyRead && ByteHeldByOther(fd, kAccessRead)) ||
      (denyWrite && ByteHeldByOther(fd, kAccessWrite))) {
    ok = 0;
  }
  if (ok) {
    if ((wantRead && !HoldByte(fd, kAccessRead)) || (wantWrite && !HoldByte(fd, kAccessWrite)) ||
        (denyRead && !HoldByte(fd, kDenyRead)) || (denyWrite && !HoldByte(fd, kDenyWrite))) {
      ok = 0;
    }
  }
  flock(fd, LOCK_UN);
  if (!ok) errno = EACCES;
  return ok;
}

// Keeps descriptors away from 0, which stands for "no file" in this class.
int AwayFromZero(int fd) {
  if (fd != 0) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  close(fd);
  return moved;
}

// Opens name with an open mode word; creating and emptying it first when create is set.
// Returns the descriptor, or -1.
int OpenWithMode(const char* name, unsigned long mode, int create) {
  unsigned long access = mode & 0x0f;
  unsigned long share = mode & 0xf0;
  if (access > OF_READWRITE || (mode & ~0xffUL) != 0 || share > OF_SHARE_DENY_NONE) {
    errno = EINVAL;
    return -1;
  }
  int wantRead = access != OF_WRITE;
  int wantWrite = access != OF_READ;
  int denyRead = share == OF_SHARE_EXCLUSIVE || share == OF_SHARE_DENY_READ;
  int denyWrite = share == OF_SHARE_EXCLUSIVE || share == OF_SHARE_DENY_WRITE;
  int extra = O_CLOEXEC | (create ? O_CREAT : 0);
  // The locks that record a write-only open are read locks, which need a readable descriptor:
  // a write-only open reads too when the file allows it, else it goes without sharing locks.
  int fd = open(name, (wantWrite ? O_RDWR : O_RDONLY) | extra, 0666);
  int locks = 1;
  if (fd < 0 && !wantRead && errno == EACCES) {
    fd = open(name, O_WRONLY | extra, 0666);
    locks = 0;
  }
  if (fd < 0) return -1;
  fd = AwayFromZero(fd);
  if (fd < 0) return -1;
  if (locks && !ShareFile(fd, wantRead, wantWrite, denyRead, denyWrite)) {
    close(fd);
    return -1;
  }
  if (create && ftruncate(fd, 0) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  size_t length = strlen(name);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy != nullptr) memcpy(copy, name, length + 1);
  return copy;
}

}  // namespace

CDosFile::CDosFile(const char* name) : m_pszName(CopyName(name)), m_hFile(0) {}

CDosFile::CDosFile(const CDosFile& other) : m_pszName(CopyName(other.m_pszName)), m_hFile(0) {
  if (other.m_hFile != 0) {
    int fd = fcntl(other.m_hFile, F_DUPFD_CLOEXEC, 1);
    m_hFile = fd < 0 ? 0 : fd;
  }
}

CDosFile& CDosFile::operator=(const CDosFile& other) {
  if (this == &other) return *this;
  // The target lets go of its own file and name first; it never takes over the source's
  // descriptor or name buffer, so that neither destructor releases what the other holds.
  if (m_hFile != 0) Close();
  free(m_pszName);
  m_pszName = CopyName(other.m_pszName);
  if (other.m_hFile != 0) {
    int fd = fcntl(other.m_hFile, F_DUPFD_CLOEXEC, 1);
    m_hFile = fd < 0 ? 0 : fd;
  }
  return *this;
}

CDosFile::~CDosFile() {
  if (m_hFile != 0) Close();
  free(m_pszName);
}

int CDosFile::Open(unsigned long mode) {
  if (m_pszName == nullptr) return 0;
  // A file the object still has open would otherwise be lost with its descriptor and locks.
  if (m_hFile != 0) Close();
  int fd = OpenWithMode(m_pszName, mode, 0);
  if (fd < 0) {
    m_hFile = 0;
    return 0;
  }
  m_hFile = fd;
  return 1;
}

int CDosFile::Create(unsigned long mode) {
  if (m_pszName == nullptr) return 0;
  if (m_hFile != 0) Close();
  // Creation itself asks for write access in compatibility mode, as the original creation does.
  int fd = OpenWithMode(m_pszName, OF_READWRITE | OF_SHARE_COMPAT, 1);
  if (fd < 0) {
    m_hFile = 0;
    return 0;
  }
  close(fd);
  return Open(mode);
}

int CDosFile::Close() {
  if (m_hFile == 0) return 0;
  int result = close(m_hFile);
  m_hFile = 0;
  return result == 0 ? 1 : 0;
}

int CDosFile::Seek(unsigned long offset) {
  if (m_hFile == 0 || offset > static_cast<unsigned long>(LONG_MAX)) return 0;
  return lseek(m_hFile, static_cast<off_t>(offset), SEEK_SET) < 0 ? 0 : 1;
}

int CDosFile::SeekEof() {
  if (m_hFile == 0) return 0;
  return lseek(m_hFile, 0, SEEK_END) < 0 ? 0 : 1;
}

long CDosFile::GetPos() {
  if (m_hFile == 0) return -1;
  off_t position = lseek(m_hFile, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<long>(position);
}

int CDosFile::Read(void* buffer, unsigned long count, unsigned long* bytesRead) {
  if (m_hFile == 0) return 0;
  unsigned long done = 0;
  char* bytes = static_cast<char*>(buffer);
  while (done < count) {
    size_t chunk = count - done > SSIZE_MAX ? SSIZE_MAX : count - done;
    ssize_t n = read(m_hFile, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (bytesRead != nullptr) *bytesRead = 0;
      return 0;
    }
    if (n == 0) break;
    done += static_cast<unsigned long>(n);
  }
  if (bytesRead != nullptr) *bytesRead = done;
  return 1;
}

int CDosFile::Read(void* buffer, unsigned long count) {
  return Read(buffer, count, nullptr);
}

int CDosFile::Write(const void* buffer, unsigned long count, unsigned long* bytesWritten) {
  if (m_hFile == 0) return 0;
  if (count == 0) {
    off_t position = lseek(m_hFile, 0, SEEK_CUR);
    int ok = position >= 0 && ftruncate(m_hFile, position) == 0;
    if (bytesWritten != nullptr) *bytesWritten = 0;
    return ok ? 1 : 0;
  }
  unsigned long done = 0;
  const char* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    size_t chunk = count - done > SSIZE_MAX ? SSIZE_MAX : count - done;
    ssize_t n = write(m_hFile, bytes + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (bytesWritten != nullptr) *bytesWritten = 0;
      return 0;
    }
    done += static_cast<unsigned long>(n);
  }
  if (bytesWritten != nullptr) *bytesWritten = done;
  return 1;
}

int CDosFile::Write(const void* buffer, unsigned long count) {
  return Write(buffer, count, nullptr);
}

int CDosFile::ReadLine(void* buffer, unsigned long size) {
  if (m_hFile == 0 || buffer == nullptr || size < 1) return 0;
  long start = GetPos();
  if (start < 0) return 0;
  char* text = static_cast<char*>(buffer);
  unsigned long got = 0;
  if (!Read(text, size - 1, &got)) return 0;
  unsigned long consumed = got;
  text[got] = '\0';
  for (unsigned long i = 0; i + 1 < got; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      text[i] = '\0';
      consumed = i + 2;
      break;
    }
  }
  if (lseek(m_hFile, static_cast<off_t>(start) + static_cast<off_t>(consumed), SEEK_SET) < 0) {
    return 0;
  }
  return 1;
}

CLogFile::CLogFile(const char* name) : CDosFile(name) {}
CLogFile::CLogFile(const CLogFile& other) = default;
CLogFile& CLogFile::operator=(const CLogFile& other) = default;
