// CDosFile and CLogFile: one file handle bound to one file name, with the old open modes,
// block reads and writes, and text lines ended by CR LF.
#pragma once

#include "export.h"

// Access part of an open mode.
constexpr unsigned long OF_READ = 0x00;
constexpr unsigned long OF_WRITE = 0x01;
constexpr unsigned long OF_READWRITE = 0x02;
// Sharing part of an open mode. Sharing is kept with advisory locks, so it holds between the
// programs that open files through this class (or lock the same way), not against every program.
constexpr unsigned long OF_SHARE_COMPAT = 0x00;
constexpr unsigned long OF_SHARE_EXCLUSIVE = 0x10;
constexpr unsigned long OF_SHARE_DENY_WRITE = 0x20;
constexpr unsigned long OF_SHARE_DENY_READ = 0x30;
constexpr unsigned long OF_SHARE_DENY_NONE = 0x40;

// Results are 1 for success and 0 for failure (GetPos: -1), also when no file is open.
class DEDUREVAD_API CDosFile {
 public:
  // name may be null: the object then has no name and Create and Open fail.
  explicit CDosFile(const char* name = nullptr);
  // A copy has its own copy of the name and its own descriptor of the same open file (same
  // position, same locks), so each object closes and releases only what it holds.
  CDosFile(const CDosFile& other);
  CDosFile& operator=(const CDosFile& other);
  ~CDosFile();

  // Create and Open check the sharing of the file under a short whole-file flock; when another
  // program holds that lock, they try for about a second and then fail (0, errno EACCES).
  // Creates the file or empties an existing one, then opens it with mode.
  int Create(unsigned long mode);
  // Opens the existing file with mode. A file the object already has open is closed first
  // (callers close first anyway; this keeps a forgotten Close from losing a descriptor).
  int Open(unsigned long mode);
  int Close();
  int Seek(unsigned long offset);
  int SeekEof();
  long GetPos();
  int Read(void* buffer, unsigned long count, unsigned long* bytesRead);
  int Read(void* buffer, unsigned long count);
  // A count of 0 sets the end of the file at the current position.
  int Write(const void* buffer, unsigned long count, unsigned long* bytesWritten);
  int Write(const void* buffer, unsigned long count);
  // Delivers the text before the next CR LF (or the bytes that fit, size - 1 at most) with a
  // terminator and moves the position just past what was delivered and its CR LF. At the end
  // of the file it delivers an empty text and the position stays.
  int ReadLine(void* buffer, unsigned long size);

  const char* Name() const { return m_pszName; }
  // The descriptor; 0 when no file is open.
  int Handle() const { return m_hFile; }

 private:
  char* m_pszName;
  int m_hFile;
};

// A CDosFile under another name, for log files.
class DEDUREVAD_API CLogFile : public CDosFile {
 public:
  explicit CLogFile(const char* name);
  CLogFile(const CLogFile& other);
  CLogFile& operator=(const CLogFile& other);
};
