// CDatabase: record-by-record access to one dBase table at a time (position, read, change,
// append, delete, pack, search) through the table engine; failures are reported by message.
#pragma once

#include <cstdint>
#include <memory>

#include "export.h"

// One field of a table to create. A list ends with an entry whose name is nullptr.
// type is 'C' (character), 'N' (number), 'F' (floating number), 'L' (logical) or 'D' (date,
// stored as YYYYMMDD); width is the field's width in characters (L is always 1, D always 8),
// decimals the digits after the point of an N or F field. Other kinds (memo, general, binary,
// picture, any other letter) cannot be created.
struct FIELD4INFO {
  const char* name;  // 1 to 10 characters: a letter, then letters, digits or '_'
  int type;
  unsigned width;
  unsigned decimals;
};

// The widest field a table can have: Read's text buffer never needs more than this + 1 bytes.
constexpr unsigned kDatabaseMaxFieldWidth = 255;

struct XbTable;
struct XbOrder;
// The open table with its field cache, shared by an object and its copies.
struct CDatabaseTable;

// Names and input texts are NUL-terminated 8-bit strings; results are 1 for success, 0 for
// failure unless a comment says otherwise. Record numbers count from 1. An object is used by
// one thread at a time.
class DEDUREVAD_API CDatabase {
 public:
  CDatabase();
  // Copies share the open table and its field cache. Close (or Open, or Create) through any of
  // them closes the table for all: the others then behave as objects with no table open, which
  // is safe to call. The table is also closed when the last object sharing it goes.
  CDatabase(const CDatabase& other);
  CDatabase& operator=(const CDatabase& other);
  // Closes nothing that another copy still shares; callers Close explicitly.
  ~CDatabase();

  virtual int Open(const char* name);
  // Refuses field kinds the engine cannot write, invalid names and widths with the message
  // "CDatabase::Create".
  virtual int Create(const char* name, const FIELD4INFO* fields);
  virtual int Close();
  virtual void Top();
  virtual void Bottom();
  virtual void Go(uint32_t recNo);
  virtual uint32_t Skip(int count);
  virtual uint32_t RecNo();
  virtual uint32_t RecCount();
  // Waits for the table lock, which other processes, other objects on the same file and other
  // dBase programs locking bytes of it with fcntl all respect; then reads the record count and
  // the current record from the file afresh. An object whose copy holds the lock shares it; a
  // second object of the same thread opened on the same file would wait for itself.
  virtual void Lock();
  virtual void Unlock();
  virtual void SetFlush(int flag);
  virtual void Flush();
  virtual int IsField(const char* name);
  virtual uint32_t Find(const char* name, int value);
  virtual uint32_t Find(const char* name, const char* value);
  virtual int Read(const char* name, int* value);
  // text must hold FieldLength(name) + 1 bytes.
  virtual int Read(const char* name, char* text);
  // A date field takes the number as YYYYMMDD (0: the empty date); a number that is not a valid
  // date is refused with 0 and nothing changes.
  virtual int Replace(const char* name, int value);
  // A null text is refused with 0.
  virtual int Replace(const char* name, const char* text);
  // Appends after the file's last record, also when another program appended since Open.
  virtual int Append();
  virtual void Blank();
  virtual void Delete();
  virtual void Recall();
  virtual void Pack();
  // Does nothing when no table is open.
  virtual void CopyRecord(uint32_t source, uint32_t target);

  uint32_t FieldLength(const char* name);
  const char* Fieldname(uint32_t position);

 private:
  int GetFieldsAddrs();
  // The table handle, or nullptr when no table is open.
  XbTable* Table() const;
  // The cache index of the named field, or -1 when the table has no such field.
  int LookUp(const char* name) const;
  // The last steps of every change: flush when the flush flag is set, then unlock.
  void FinishChange(const char* operation);

  std::shared_ptr<CDatabaseTable> m_pTable;
  XbOrder* m_pOrder;
  uint32_t m_nFieldCount;
  int m_bFlush;
};
