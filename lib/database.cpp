// CDatabase: record access to one dBase table through the table engine, with a cache of the
// open table's fields and the failure messages "CDatabase::<operation>".
#include "lib/database.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/library_message.h"

namespace {

// The one engine context of the process, prepared by the first object ever constructed.
XbContext g_DbContext;
std::once_flag g_DbContextReady;

void ShowFailure(const char* operation) {
  ShowLibraryMessage(operation, "Error");
}

}  // namespace

CDatabase::CDatabase()
    : m_pTable(nullptr), m_pOrder(nullptr), m_nFieldCount(0), m_pFields(nullptr), m_bFlush(0) {
  std::call_once(g_DbContextReady, [] { XbInitContext(&g_DbContext); });
}

CDatabase::CDatabase(const CDatabase& other)
    : m_pTable(other.m_pTable),
      m_pOrder(other.m_pOrder),
      m_nFieldCount(other.m_nFieldCount),
      m_pFields(other.m_pFields),
      m_bFlush(other.m_bFlush) {}

CDatabase& CDatabase::operator=(const CDatabase& other) {
  m_pTable = other.m_pTable;
  m_pOrder = other.m_pOrder;
  m_nFieldCount = other.m_nFieldCount;
  m_pFields = other.m_pFields;
  m_bFlush = other.m_bFlush;
  return *this;
}

CDatabase::~CDatabase() {}

int CDatabase::Open(const char* name) {
  if (m_pTable) Close();
  m_pTable = XbOpen(&g_DbContext, name);
  if (!m_pTable) return 0;
  if (!GetFieldsAddrs()) {
    Close();
    return 0;
  }
  m_pOrder = XbDefaultOrder(m_pTable);
  XbSelectOrder(m_pTable, m_pOrder);
  m_bFlush = 1;
  return 1;
}

int CDatabase::GetFieldsAddrs() {
  if (m_pFields) return 0;
  int count = XbFieldCount(m_pTable);
  m_nFieldCount = count > 0 ? uint32_t(count) : 0;
  m_pFields = (FieldCacheEntry*)calloc(m_nFieldCount ? m_nFieldCount : 1, sizeof(FieldCacheEntry));
  if (!m_pFields) return 0;
  for (uint32_t i = 0; i < m_nFieldCount; ++i) {
    FieldCacheEntry& entry = m_pFields[i];
    entry.field = XbFieldAt(m_pTable, int(i) + 1);
    entry.width = XbFieldWidth(entry.field);
    entry.text = (char*)malloc(size_t(entry.width) + 1);
    if (!entry.text) {
      for (uint32_t k = 0; k < i; ++k) free(m_pFields[k].text);
      free(m_pFields);
      m_pFields = nullptr;
      return 0;
    }
  }
  return 1;
}

int CDatabase::Create(const char* name, const FIELD4INFO* fields) {
  if (m_pTable) Close();
  if (name) unlink(name);  // a failure to delete shows up as a failure to create
  XbTable* created = XbCreate(&g_DbContext, name, fields, nullptr);
  if (!created) {
    ShowFailure("CDatabase::Create");
    return 0;
  }
  m_pTable = created;  // Open closes it and opens the new file again by name
  return Open(name);
}

int CDatabase::Close() {
  if (m_pFields) {
    for (uint32_t i = 0; i < m_nFieldCount; ++i) free(m_pFields[i].text);
    free(m_pFields);
    m_pFields = nullptr;
  }
  XbClose(m_pTable);
  m_pTable = nullptr;
  return 1;
}

void CDatabase::Top() {
  if (XbTop(m_pTable) != 0) ShowFailure("CDatabase::Top");
}

void CDatabase::Bottom() {
  if (XbBottom(m_pTable) != 0) ShowFailure("CDatabase::Bottom");
}

void CDatabase::Go(uint32_t recNo) {
  if (XbGo(m_pTable, recNo) != 0) ShowFailure("CDatabase::Go");
}

uint32_t CDatabase::Skip(int count) {
  XbSkip(m_pTable, count);
  return RecNo();
}

uint32_t CDatabase::RecNo() {
  return XbRecNo(m_pTable);
}
uint32_t CDatabase::RecCount() {
  return XbRecCount(m_pTable);
}
void CDatabase::Lock() {
  XbLock(m_pTable);
}
void CDatabase::Unlock() {
  XbUnlock(m_pTable);
}
void CDatabase::SetFlush(int flag) {
  m_bFlush = flag;
}

void CDatabase::Flush() {
  if (XbFlush(m_pTable) != 0) ShowFailure("CDatabase::Flush");
  XbUnlock(m_pTable);
}

CDatabase::FieldCacheEntry* CDatabase::LookUp(const char* name) {
  int position = XbFieldNumber(m_pTable, name);
  if (position < 1 || !m_pFields || uint32_t(position) > m_nFieldCount) return nullptr;
  return &m_pFields[position - 1];
}

int CDatabase::IsField(const char* name) {
  return XbFieldNumber(m_pTable, name) > 0 ? 1 : 0;
}

uint32_t CDatabase::Find(const char* name, int value) {
  if (!LookUp(name)) return 0;
  for (;;) {
    int current = 0;
    Read(name, &current);
    if (current == value) return RecNo();
    uint32_t before = RecNo();
    if (Skip(1) == before) return 0;
  }
}

uint32_t CDatabase::Find(const char* name, const char* value) {
  if (!value || !LookUp(name)) return 0;
  char* scratch = (char*)malloc(size_t(FieldLength(name)) + 1);
  if (!scratch) return 0;
  uint32_t found = 0;
  for (;;) {
    scratch[0] = '\0';
    Read(name, scratch);
    if (strcmp(scratch, value) == 0) {
      found = RecNo();
      break;
    }
    uint32_t before = RecNo();
    if (Skip(1) == before) break;
  }
  free(scratch);
  return found;
}

int CDatabase::Read(const char* name, int* value) {
  FieldCacheEntry* entry = LookUp(name);
  if (!entry || !value) return 0;
  *value = int(XbFieldInt(entry->field));
  return 1;
}

int CDatabase::Read(const char* name, char* text) {
  FieldCacheEntry* entry = LookUp(name);
  if (!entry || !text) return 0;
  XbFieldCopyText(entry->field, entry->text, size_t(entry->width) + 1);
  size_t len = strlen(entry->text);
  while (len > 0 && entry->text[len - 1] == ' ') entry->text[--len] = '\0';
  memcpy(text, entry->text, len + 1);
  return 1;
}

void CDatabase::FinishChange(const char* operation) {
  if (m_bFlush && XbFlush(m_pTable) != 0) ShowFailure(operation);
  XbUnlock(m_pTable);
}

int CDatabase::Replace(const char* name, int value) {
  FieldCacheEntry* entry = LookUp(name);
  if (!entry) return 0;
  XbAssignDouble(entry->field, double(value));
  FinishChange("CDatabase::Replace");
  return 1;
}

int CDatabase::Replace(const char* name, const char* text) {
  FieldCacheEntry* entry = LookUp(name);
  if (!entry) return 0;
  XbAssignText(entry->field, text);
  FinishChange("CDatabase::Replace");
  return 1;
}

int CDatabase::Append() {
  int result = XbAppend(m_pTable);
  XbUnlock(m_pTable);
  return result == 0 ? 1 : 0;
}

void CDatabase::Blank() {
  XbBlank(m_pTable);
  FinishChange("CDatabase::Blank");
}

void CDatabase::Delete() {
  XbDelete(m_pTable);
  FinishChange("CDatabase::Delete");
}

void CDatabase::Recall() {
  XbRecall(m_pTable);
  FinishChange("CDatabase::Recall");
}

void CDatabase::Pack() {
  XbPack(m_pTable);
  XbUnlock(m_pTable);
}

void CDatabase::CopyRecord(uint32_t source, uint32_t target) {
  Go(source);
  for (uint32_t i = 0; i < m_nFieldCount; ++i) {
    FieldCacheEntry& entry = m_pFields[i];
    XbFieldCopyText(entry.field, entry.text, size_t(entry.width) + 1);
  }
  Go(target);
  for (uint32_t i = 0; i < m_nFieldCount; ++i) XbAssignText(m_pFields[i].field, m_pFields[i].text);
  FinishChange("CDatabase::CopyRecord");
}

uint32_t CDatabase::FieldLength(const char* name) {
  FieldCacheEntry* entry = LookUp(name);
  return entry ? entry->width : 0;
}

const char* CDatabase::Fieldname(uint32_t position) {
  return XbFieldName(XbFieldAt(m_pTable, int(position)));
}
