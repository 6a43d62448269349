// CDatabase: record access to one dBase table through the table engine, with a cache of the
// open table's fields shared by an object and its copies, and the failure messages
// "CDatabase::<operation>".
#include "lib/database.h"

#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "lib/library_message.h"
#include "platform/xbase/xbase.h"

static_assert(kDatabaseMaxFieldWidth == kXbMaxFieldWidth, "one widest field for class and engine");

// One open table: the engine's handle and the field cache (one entry per field in the table's
// order: the engine's field, its width and a scratch buffer of width + 1 bytes). Closing it
// through one object closes it for every copy; the last copy to go closes it too.
struct CDatabaseTable {
  struct Field {
    XbField* field;
    unsigned width;
    std::vector<char> text;
  };

  XbTable* table = nullptr;
  std::vector<Field> fields;
  bool cacheBuilt = false;

  explicit CDatabaseTable(XbTable* opened) : table(opened) {}
  CDatabaseTable(const CDatabaseTable&) = delete;
  CDatabaseTable& operator=(const CDatabaseTable&) = delete;
  ~CDatabaseTable() { Close(); }

  void Close() {
    fields.clear();
    fields.shrink_to_fit();
    cacheBuilt = false;
    XbClose(table);
    table = nullptr;
  }
};

namespace {

// The one engine context of the process, prepared by the first object ever constructed.
XbContext g_dbContext;
std::once_flag g_DbContextReady;

void ShowFailure(const char* operation) {
  ShowLibraryMessage(operation, "Error");
}

// A shared holder of a table the engine opened; nullptr (with the table closed) when memory
// runs out.
std::shared_ptr<CDatabaseTable> HoldTable(XbTable* table) {
  try {
    return std::make_shared<CDatabaseTable>(table);
  } catch (const std::bad_alloc&) {
    XbClose(table);
    return nullptr;
  }
}

}  // namespace

CDatabase::CDatabase() : m_pTable(), m_pOrder(nullptr), m_nFieldCount(0), m_bFlush(0) {
  std::call_once(g_DbContextReady, [] { XbInitContext(&g_dbContext); });
}

CDatabase::CDatabase(const CDatabase& other) = default;
CDatabase& CDatabase::operator=(const CDatabase& other) = default;
CDatabase::~CDatabase() = default;

XbTable* CDatabase::Table() const {
  return m_pTable ? m_pTable->table : nullptr;
}

int CDatabase::Open(const char* name) {
  if (Table()) Close();
  XbTable* opened = XbOpen(&g_dbContext, name);
  if (!opened) return 0;
  m_pTable = HoldTable(opened);
  if (!m_pTable) return 0;
  if (!GetFieldsAddrs()) {
    Close();
    return 0;
  }
  m_pOrder = XbDefaultOrder(opened);
  XbSelectOrder(opened, m_pOrder);
  m_bFlush = 1;
  return 1;
}

int CDatabase::GetFieldsAddrs() {
  if (!m_pTable || m_pTable->cacheBuilt) return 0;
  XbTable* table = m_pTable->table;
  int count = XbFieldCount(table);
  m_nFieldCount = count > 0 ? uint32_t(count) : 0;
  try {
    std::vector<CDatabaseTable::Field> fields(m_nFieldCount);
    for (uint32_t i = 0; i < m_nFieldCount; ++i) {
      fields[i].field = XbFieldAt(table, int(i) + 1);
      fields[i].width = XbFieldWidth(fields[i].field);
      fields[i].text.assign(size_t(fields[i].width) + 1, '\0');
    }
    m_pTable->fields.swap(fields);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  m_pTable->cacheBuilt = true;
  return 1;
}

int CDatabase::Create(const char* name, const FIELD4INFO* fields) {
  if (Table()) Close();
  if (name) unlink(name);  // a failure to delete shows up as a failure to create
  XbTable* created = nullptr;
  if (fields) {
    std::vector<XbNewField> newFields;
    try {
      for (const FIELD4INFO* f = fields; f->name; ++f) {
        newFields.push_back({f->name, f->type, f->width, f->decimals});
      }
      newFields.push_back({nullptr, 0, 0, 0});
      created = XbCreate(&g_dbContext, name, newFields.data(), nullptr);
    } catch (const std::bad_alloc&) {
      created = nullptr;
    }
  }
  if (!created) {
    ShowFailure("CDatabase::Create");
    return 0;
  }
  m_pTable = HoldTable(created);  // Open closes it and opens the new file again by name
  return Open(name);
}

int CDatabase::Close() {
  if (m_pTable) m_pTable->Close();  // every copy sees the table closed
  m_pTable.reset();
  return 1;
}

void CDatabase::Top() {
  if (XbTop(Table()) != 0) ShowFailure("CDatabase::Top");
}

void CDatabase::Bottom() {
  if (XbBottom(Table()) != 0) ShowFailure("CDatabase::Bottom");
}

void CDatabase::Go(uint32_t recNo) {
  if (XbGo(Table(), recNo) != 0) ShowFailure("CDatabase::Go");
}

uint32_t CDatabase::Skip(int count) {
  XbSkip(Table(), count);
  return RecNo();
}

uint32_t CDatabase::RecNo() {
  return XbRecNo(Table());
}
uint32_t CDatabase::RecCount() {
  return XbRecCount(Table());
}
void CDatabase::Lock() {
  XbLock(Table());
}
void CDatabase::Unlock() {
  XbUnlock(Table());
}
void CDatabase::SetFlush(int flag) {
  m_bFlush = flag;
}

void CDatabase::Flush() {
  if (XbFlush(Table()) != 0) ShowFailure("CDatabase::Flush");
  XbUnlock(Table());
}

int CDatabase::LookUp(const char* name) const {
  int position = XbFieldNumber(Table(), name);
  if (position < 1 || size_t(position) > m_pTable->fields.size()) return -1;
  return position - 1;
}

int CDatabase::IsField(const char* name) {
  return XbFieldNumber(Table(), name) > 0 ? 1 : 0;
}

uint32_t CDatabase::Find(const char* name, int value) {
  if (LookUp(name) < 0) return 0;
  for (;;) {
    int current = 0;
    Read(name, &current);
    if (current == value) return RecNo();
    uint32_t before = RecNo();
    if (Skip(1) == before) return 0;
  }
}

uint32_t CDatabase::Find(const char* name, const char* value) {
  if (!value || LookUp(name) < 0) return 0;
  std::vector<char> scratch;
  try {
    scratch.resize(size_t(FieldLength(name)) + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (;;) {
    scratch[0] = '\0';
    Read(name, scratch.data());
    if (strcmp(scratch.data(), value) == 0) return RecNo();
    uint32_t before = RecNo();
    if (Skip(1) == before) return 0;
  }
}

int CDatabase::Read(const char* name, int* value) {
  int index = LookUp(name);
  if (index < 0 || !value) return 0;
  *value = int(XbFieldInt(m_pTable->fields[size_t(index)].field));
  return 1;
}

int CDatabase::Read(const char* name, char* text) {
  int index = LookUp(name);
  if (index < 0 || !text) return 0;
  // The stored text is trimmed where it lies and copied once (the field's scratch buffer serves
  // CopyRecord).
  size_t len = 0;
  const char* data = XbFieldTrimmed(m_pTable->fields[size_t(index)].field, &len);
  memcpy(text, data, len);
  text[len] = '\0';
  return 1;
}

void CDatabase::FinishChange(const char* operation) {
  if (m_bFlush && XbFlush(Table()) != 0) ShowFailure(operation);
  XbUnlock(Table());
}

int CDatabase::Replace(const char* name, int value) {
  int index = LookUp(name);
  if (index < 0) return 0;
  if (XbAssignDouble(m_pTable->fields[size_t(index)].field, double(value)) != 0) return 0;
  FinishChange("CDatabase::Replace");
  return 1;
}

int CDatabase::Replace(const char* name, const char* text) {
  int index = LookUp(name);
  if (index < 0 || !text) return 0;
  XbAssignText(m_pTable->fields[size_t(index)].field, text);
  FinishChange("CDatabase::Replace");
  return 1;
}

int CDatabase::Append() {
  int result = XbAppend(Table());
  XbUnlock(Table());
  return result == 0 ? 1 : 0;
}

void CDatabase::Blank() {
  XbBlank(Table());
  FinishChange("CDatabase::Blank");
}

void CDatabase::Delete() {
  XbDelete(Table());
  FinishChange("CDatabase::Delete");
}

void CDatabase::Recall() {
  XbRecall(Table());
  FinishChange("CDatabase::Recall");
}

void CDatabase::Pack() {
  XbPack(Table());
  XbUnlock(Table());
}

void CDatabase::CopyRecord(uint32_t source, uint32_t target) {
  if (!Table()) return;
  Go(source);
  if (!Table()) return;  // a message handler may have closed the table
  std::vector<CDatabaseTable::Field>& fields = m_pTable->fields;
  for (CDatabaseTable::Field& entry : fields) {
    XbFieldCopyText(entry.field, entry.text.data(), size_t(entry.width) + 1);
  }
  Go(target);
  if (!Table()) return;
  for (CDatabaseTable::Field& entry : fields) XbAssignText(entry.field, entry.text.data());
  FinishChange("CDatabase::CopyRecord");
}

uint32_t CDatabase::FieldLength(const char* name) {
  int index = LookUp(name);
  return index < 0 ? 0 : m_pTable->fields[size_t(index)].width;
}

const char* CDatabase::Fieldname(uint32_t position) {
  return XbFieldName(XbFieldAt(Table(), int(position)));
}
