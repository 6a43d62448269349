// The dBase table engine behind CDatabase: record access to dBase III tables (.dbf) in record
// number order, with field access by position, table locks shared with other programs, packing.
#pragma once

#include <cstddef>
#include <cstdint>

// One field of a table to create. A list ends with an entry whose name is nullptr.
// type is 'C', 'N', 'F', 'L' or 'D' (upper or lower case); width is the field's width in
// characters (L is always 1, D always 8, whatever is given).
struct XbNewField {
  const char* name;  // 1 to 10 characters: a letter, then letters, digits or '_'
  int type;
  unsigned width;
  unsigned decimals;
};

// The process-wide engine context. Every table is opened or created in one.
struct XbContext {
  int ready = 0;  // set by XbInitContext
};

struct XbTable;  // an open table
struct XbField;  // one field of an open table
struct XbOrder;  // an order of an open table (only record number order exists)

// Largest record this engine accepts (dBase III limit), and largest field width.
constexpr uint32_t kXbMaxRecordLength = 65535;
constexpr unsigned kXbMaxFieldWidth = 255;

// Prepares ctx. Returns 0. Safe to call more than once.
int XbInitContext(XbContext* ctx);

// Opens the table file name (read-write, read-only when the file cannot be written). The header
// is checked against the file's real size first: a damaged table gives nullptr.
XbTable* XbOpen(XbContext* ctx, const char* name);
// Creates the table name (replacing a file of that name) with the given fields; index must be
// nullptr (no index). nullptr when a field is invalid or of a kind this engine cannot write
// (memo, general, binary, picture or any other letter), or the file cannot be written.
XbTable* XbCreate(XbContext* ctx, const char* name, const XbNewField* fields, const void* index);
// Writes a pending change and closes (which releases the table's lock). nullptr is accepted as
// nothing to close.
void XbClose(XbTable* table);

// The table's default order (record number order), and selecting an order.
XbOrder* XbDefaultOrder(XbTable* table);
void XbSelectOrder(XbTable* table, XbOrder* order);

// Positioning: 0 on success, non-zero otherwise (no records, number outside 1..count). Top and
// Bottom read the record count and the record from the file afresh; Go reads the count afresh
// when the number lies past the count last seen.
int XbTop(XbTable* table);
int XbBottom(XbTable* table);
int XbGo(XbTable* table, uint32_t recNo);
// Moves by count records, stopping at the first and the last record. Returns 0 when the whole
// count was moved, non-zero when it stopped at an end.
int XbSkip(XbTable* table, long count);
// The current record number (0 when the table has no records), and the number of records.
uint32_t XbRecNo(XbTable* table);
uint32_t XbRecCount(XbTable* table);
// Non-zero when the current record carries the deletion mark.
int XbDeleted(XbTable* table);

// The table lock: an open-file-description write lock (fcntl F_OFD_SETLKW) on the whole byte
// range of the file, from offset 0 without end; read-only tables take a read lock. It belongs to
// this open table, not to the process, so another process, another table on the same file in
// this process, and other dBase programs that lock bytes of the file with fcntl (Clipper and
// Harbour at 1000000000 + record number, FoxPro below 0x7FFFFFFE, Harbour's 32- and 64-bit
// schemes at 4000000000 and 0x7FFFFFFF00000001 + record number) all exclude it and are excluded
// by it. XbLock waits until the lock is free, then reads the record count and the current record
// from the file again (keeping this table's changes not yet written) and drops the read-ahead.
// XbUnlock releases it; closing the table does too.
void XbLock(XbTable* table);
void XbUnlock(XbTable* table);
// Writes a pending record change and has the file synchronised to disk. 0 on success.
int XbFlush(XbTable* table);

// Field lookup by name without regard to ASCII case: position from 1, or 0 when there is none.
int XbFieldNumber(XbTable* table, const char* name);
int XbFieldCount(XbTable* table);
// The field at position 1..count, nullptr outside.
XbField* XbFieldAt(XbTable* table, int position);
unsigned XbFieldWidth(XbField* field);
unsigned XbFieldDecimals(XbField* field);
char XbFieldType(XbField* field);
const char* XbFieldName(XbField* field);

// The current record's stored text of field without its trailing blanks, ending at a NUL byte
// as a terminated copy of it would: a pointer to the text in the record (not terminated) and its
// length, valid until the table moves to another record or changes; "" and 0 when there is no
// current record.
const char* XbFieldTrimmed(XbField* field, size_t* length);
// Copies the current record's stored text of field (blanks included) into buf, cut to size - 1
// characters and terminated. An empty text when there is no current record.
void XbFieldCopyText(XbField* field, char* buf, size_t size);
// The stored text read as a decimal integer (leading blanks, sign, digits; anything after the
// digits ends the number; limited to the int32 range). Logical fields: 1 for T/t/Y/y, else 0.
long XbFieldInt(XbField* field);
// Stores text in the current record: character and other fields left-aligned and filled with
// blanks, numeric fields right-aligned (asterisks when the number does not fit), cut to width.
// A text of exactly the field's width is stored unchanged (so a stored text copies exactly).
void XbAssignText(XbField* field, const char* text);
// Stores a number formatted for the field: numeric fields with their decimals, right-aligned
// (asterisks when it does not fit); logical fields T for non-zero, F for zero; date fields take
// the number as YYYYMMDD and 0 as the empty date; other fields get its text. Returns 0, or
// non-zero with nothing stored for a number that is not a valid calendar date on a date field,
// and for a value that is not finite.
int XbAssignDouble(XbField* field, double value);

// Appends a blank record after the file's last record (as the header in the file counts them,
// read afresh under the table lock, which the append takes for itself when the table does not
// hold it) and makes it current. 0 on success, non-zero otherwise.
int XbAppend(XbTable* table);
// Blanks every field of the current record (the deletion mark stays).
void XbBlank(XbTable* table);
// Sets and clears the deletion mark of the current record.
void XbDelete(XbTable* table);
void XbRecall(XbTable* table);
// Removes the records marked deleted and shortens the file, under the table lock (taken for the
// pack when the table does not hold it); goes to the first record.
void XbPack(XbTable* table);
