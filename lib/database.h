// CDatabase: record-by-record access to one dBase table at a time (position, read, change,
// append, delete, pack, search) through the table engine; failures are reported by message.
#pragma once

#include <cstdint>

#include "platform/xbase/xbase.h"

// Names and input texts are NUL-terminated 8-bit strings; results are 1 for success, 0 for
// failure unless a comment says otherwise. Record numbers count from 1.

class CDatabase {
 public:
  CDatabase();
  // Shallow copies: the copy shares the open table and the field cache with its source.
  CDatabase(const CDatabase& other);
  CDatabase& operator=(const CDatabase& other);
  // Releases nothing; callers Close explicitly.
  ~CDatabase();

  virtual int Open(const char* name);
  virtual int Create(const char* name, const FIELD4INFO* fields);
  virtual int Close();
  virtual void Top();
  virtual void Bottom();
  virtual void Go(uint32_t recNo);
  virtual uint32_t Skip(int count);
  virtual uint32_t RecNo();
  virtual uint32_t RecCount();
  virtual void Lock();
  virtual void Unlock();
  virtual void SetFlush(int flag);
  virtual void Flush();
  virtual int IsField(const char* name);
  virtual uint32_t Find(const char* name, int value);
  virtual uint32_t Find(const char* name, const char* value);
  virtual int Read(const char* name, int* value);
  virtual int Read(const char* name, char* text);
  virtual int Replace(const char* name, int value);
  virtual int Replace(const char* name, const char* text);
  virtual int Append();
  virtual void Blank();
  virtual void Delete();
  virtual void Recall();
  virtual void Pack();
  virtual void CopyRecord(uint32_t source, uint32_t target);

  uint32_t FieldLength(const char* name);
  const char* Fieldname(uint32_t position);

 private:
  // One field of the open table: its engine handle, width and a scratch buffer of width + 1.
  struct FieldCacheEntry {
    XbField* field;
    unsigned width;
    char* text;
  };

  int GetFieldsAddrs();
  // The cache entry of the named field, or nullptr when the table has no such field.
  FieldCacheEntry* LookUp(const char* name);
  // The last steps of every change: flush when the flush flag is set, then unlock.
  void FinishChange(const char* operation);

  XbTable* m_pTable;
  XbOrder* m_pOrder;
  uint32_t m_nFieldCount;
  FieldCacheEntry* m_pFields;
  int m_bFlush;
};
