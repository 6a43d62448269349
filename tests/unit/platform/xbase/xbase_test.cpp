// Tests of the dBase table engine: the file it writes byte for byte, positioning, field text
// and numbers, packing, file locks, and damaged tables that it must refuse or read safely.
#include "platform/xbase/xbase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

namespace {

// One context shared by every table in these tests, which SetUp initializes again before each
// test.
XbContext g_context;

// One field of each kind the engine writes, ended by a null-name entry. A record is 1 deletion
// byte plus widths 10+5+8+1+8, which is 33 bytes.
const XbNewField kFields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 5, 0}, {"PRICE", 'F', 8, 2},
                              {"FLAG", 'L', 1, 0},  {"DAY", 'D', 8, 0}, {nullptr, 0, 0, 0}};

std::string FieldText(XbTable* t, const char* name) {
  // 300 bytes is more than the 255-character field width limit that creation enforces, so no field
  // text is cut.
  char buf[300];
  XbFieldCopyText(XbFieldAt(t, XbFieldNumber(t, name)), buf, sizeof buf);
  return buf;
}

// XbAppend adds a blank record that becomes the current one, and fields 1 to 5 are then filled in
// kFields order. The flag goes in as a number, stored as T for 1 and F for 0.
void AppendRow(XbTable* t, const char* name, double qty, double price, int flag, const char* day) {
  ASSERT_EQ(XbAppend(t), 0);
  XbAssignText(XbFieldAt(t, 1), name);
  XbAssignDouble(XbFieldAt(t, 2), qty);
  XbAssignDouble(XbFieldAt(t, 3), price);
  XbAssignDouble(XbFieldAt(t, 4), flag);
  XbAssignText(XbFieldAt(t, 5), day);
}

class XbaseTest : public ::testing::Test {
 protected:
  void SetUp() override { XbInitContext(&g_context); }
  // Creates the five-field table with three records and closes it.
  std::string MakeTable() {
    std::string path = dir_.File("t.dbf");
    XbTable* t = XbCreate(&g_context, path.c_str(), kFields, nullptr);
    EXPECT_NE(t, nullptr);
    AppendRow(t, "Alpha", 42, 3.25, 1, "20240301");
    AppendRow(t, "Beta", -7, 0.5, 0, "19991231");
    AppendRow(t, "Gamma", 0, 12345.67, 1, "20000229");
    XbClose(t);
    return path;
  }
  TempDir dir_;
};

TEST_F(XbaseTest, WritesThePublicDbase3Layout) {
  std::string bytes = ReadFileText(MakeTable());
  // The header is a 32-byte table descriptor, 32 bytes per field and one 0x0D terminator, which
  // makes 193 bytes. Three 33-byte records follow, then one 0x1A end byte.
  const uint32_t headerLen = 32 + 5 * 32 + 1, recLen = 1 + 10 + 5 + 8 + 1 + 8;
  ASSERT_EQ(bytes.size(), headerLen + 3 * recLen + 1);
  EXPECT_EQ((unsigned char)bytes[0], 0x03);
  EXPECT_GE((unsigned char)bytes[2], 1);  // month of the last update
  // Bytes 4 to 7 hold the record count as a little-endian 32-bit number, and bytes 8 and 10 hold
  // the header and record lengths as 16-bit numbers.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ((unsigned char)bytes[8] | (unsigned char)bytes[9] << 8, headerLen);
  EXPECT_EQ((unsigned char)bytes[10] | (unsigned char)bytes[11] << 8, recLen);
  // Each descriptor starts with the name zero-padded to 11 bytes, with the type letter at offset
  // 11, the width at 16 and the decimals at 17.
  EXPECT_EQ(bytes.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes[64 + 11], 'N');
  EXPECT_EQ(bytes[96 + 11], 'F');
  EXPECT_EQ(bytes[96 + 16], 8);
  EXPECT_EQ(bytes[96 + 17], 2);
  EXPECT_EQ(bytes[headerLen - 1], 0x0D);
  // A record starts with its deletion flag, a space when live. C is left-aligned and padded, N and
  // F are right-aligned, L is T or F, and D is YYYYMMDD.
  EXPECT_EQ(bytes.substr(headerLen, recLen), " Alpha        42    3.25T20240301");
  EXPECT_EQ(bytes.substr(headerLen + recLen, recLen), " Beta         -7    0.50F19991231");
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(XbaseTest, PositionsInRecordNumberOrderAndStopsAtTheEnds) {
  XbTable* t = XbOpen(&g_context, MakeTable().c_str());
  ASSERT_NE(t, nullptr);
  XbSelectOrder(t, XbDefaultOrder(t));
  EXPECT_EQ(XbRecCount(t), 3u);
  EXPECT_EQ(XbBottom(t), 0);
  EXPECT_EQ(FieldText(t, "NAME"), "Gamma     ");
  // A skip past the last record returns nonzero and stays on record 3.
  EXPECT_NE(XbSkip(t, 1), 0);
  EXPECT_EQ(XbRecNo(t), 3u);
  XbSkip(t, 1);
  EXPECT_EQ(XbRecNo(t), 3u);  // further forward skips change nothing
  // A backward skip beyond the first record stops at record 1.
  XbSkip(t, -10);
  EXPECT_EQ(XbRecNo(t), 1u);
  EXPECT_EQ(XbSkip(t, 1), 0);
  EXPECT_EQ(FieldText(t, "name"), "Beta      ");
  // Record numbers run from 1 to the count, so 0 and 4 are refused.
  EXPECT_NE(XbGo(t, 0), 0);
  EXPECT_NE(XbGo(t, 4), 0);
  EXPECT_EQ(XbRecNo(t), 2u);  // a failed go leaves the record where it was
  EXPECT_EQ(XbGo(t, 3), 0);
  EXPECT_EQ(XbTop(t), 0);
  EXPECT_EQ(XbRecNo(t), 1u);
  XbClose(t);
}

TEST_F(XbaseTest, EmptyTableHasNoRecordToReach) {
  std::string path = dir_.File("e.dbf");
  XbTable* t = XbCreate(&g_context, path.c_str(), kFields, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(XbRecCount(t), 0u);
  // With no records the current record number is 0 and every move fails.
  EXPECT_EQ(XbRecNo(t), 0u);
  EXPECT_NE(XbTop(t), 0);
  EXPECT_NE(XbBottom(t), 0);
  EXPECT_NE(XbGo(t, 1), 0);
  // Reading a field with no current record gives an empty string.
  EXPECT_EQ(FieldText(t, "NAME"), "");
  XbAssignText(XbFieldAt(t, 1), "x");  // nothing to change
  XbClose(t);
  // Only the 193-byte header and the end mark are written, 194 bytes, with no record.
  EXPECT_EQ(ReadFileText(path).size(), 32u + 5 * 32 + 1 + 1);
  // A null table is accepted by XbClose, and the test goes on past it.
  XbClose(nullptr);
}

TEST_F(XbaseTest, FieldsByNameAndPosition) {
  XbTable* t = XbOpen(&g_context, MakeTable().c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(XbFieldCount(t), 5);
  EXPECT_EQ(XbFieldNumber(t, "PRICE"), 3);
  EXPECT_EQ(XbFieldNumber(t, "Price"), 3);
  // Names must match in full, ignoring case, and 0 means not found, so a prefix gives 0.
  EXPECT_EQ(XbFieldNumber(t, "PRIC"), 0);
  EXPECT_EQ(XbFieldNumber(t, ""), 0);
  // Field positions are 1-based, so 0 and anything past the count give nullptr.
  EXPECT_EQ(XbFieldAt(t, 0), nullptr);
  EXPECT_EQ(XbFieldAt(t, 6), nullptr);
  XbField* f = XbFieldAt(t, 3);
  EXPECT_STREQ(XbFieldName(f), "PRICE");
  EXPECT_EQ(XbFieldWidth(f), 8u);
  EXPECT_EQ(XbFieldDecimals(f), 2u);
  EXPECT_EQ(XbFieldType(f), 'F');
  char small[4];
  XbFieldCopyText(XbFieldAt(t, 1), small, sizeof small);
  EXPECT_STREQ(small, "Alp");  // cut to the buffer
  XbClose(t);
}

TEST_F(XbaseTest, ANameTwoFieldsShareStandsForTheFirstWhateverWasAskedBefore) {
  std::string path = MakeTable();
  std::string bytes = ReadFileText(path);
  // Offset 64 is the second descriptor, so two fields now answer to NAME when case is ignored.
  memcpy(&bytes[64], "name\0\0\0\0\0\0\0", 11);  // QTY renamed as NAME, in lower case
  WriteFileText(path, bytes);
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  // Field 1 must win whatever name was looked up just before, so no earlier lookup can change
  // which duplicate is found.
  for (const char* before : {"PRICE", "NAME", "FLAG", "DAY", "name"}) {
    XbFieldNumber(t, before);
    EXPECT_EQ(XbFieldNumber(t, "NAME"), 1) << "after " << before;
    EXPECT_EQ(XbFieldNumber(t, "Name"), 1) << "after " << before;
  }
  // The renamed field no longer answers to its old name.
  EXPECT_EQ(XbFieldNumber(t, "QTY"), 0);
  XbClose(t);
}

TEST_F(XbaseTest, StoresAndReadsValuesInEachFieldKind) {
  const XbNewField fields[] = {{"C", 'C', 4, 0}, {"N", 'N', 5, 0}, {"F", 'F', 6, 2},
                               {"L", 'L', 1, 0}, {"D", 'D', 8, 0}, {nullptr, 0, 0, 0}};
  struct Case {
    int field;
    const char* text;  // assigned as text when not nullptr, else number
    double number;
    const char* stored;
    long asInt;
  };
  // Text longer than a C field is cut, and shorter text is padded. An N value wider than 5
  // characters becomes asterisks, which read as 0. F rounds to 2 decimals, and XbFieldInt
  // truncates 3.50 to 3 and -0.25 to 0. L keeps any letter given, and "y" reads as 1.
  const Case cases[] = {
      {1, "ABCDEF", 0, "ABCD", 0},
      {1, "ab", 0, "ab  ", 0},
      {1, nullptr, 12, "12  ", 12},
      {2, nullptr, 42, "   42", 42},
      {2, nullptr, -7, "   -7", -7},
      {2, nullptr, 123456, "*****", 0},
      {2, " 17 ", 0, "   17", 17},
      {2, "", 0, "     ", 0},
      {3, nullptr, 3.5, "  3.50", 3},
      {3, nullptr, -0.25, " -0.25", 0},
      {4, nullptr, 1, "T", 1},
      {4, nullptr, 0, "F", 0},
      {4, "y", 0, "y", 1},
      {5, "20240229", 0, "20240229", 20240229},
  };
  std::string path = dir_.File("v.dbf");
  XbTable* t = XbCreate(&g_context, path.c_str(), fields, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(XbAppend(t), 0);
  // All cases write into the one appended record, each overwriting what the previous case left in
  // its field.
  for (const Case& c : cases) {
    XbField* f = XbFieldAt(t, c.field);
    if (c.text) {
      XbAssignText(f, c.text);
    } else {
      XbAssignDouble(f, c.number);
    }
    SCOPED_TRACE(c.stored);
    char buf[16];
    XbFieldCopyText(f, buf, sizeof buf);
    EXPECT_STREQ(buf, c.stored);
    EXPECT_EQ(XbFieldInt(f), c.asInt);
  }
  XbClose(t);
}

TEST_F(XbaseTest, ReadsIntegersFromStoredText) {
  const XbNewField fields[] = {{"N", 'N', 12, 0}, {nullptr, 0, 0, 0}};
  // XbFieldInt takes an optional sign and leading digits, stops at the first other character, and
  // gives 0 when no digit follows. It clamps to the 32-bit int range, and a space after the sign
  // yields 0.
  const std::pair<const char*, long> cases[] = {
      {"          42", 42},
      {"-00000000017", -17},
      {"3.70        ", 3},
      {"            ", 0},
      {"abc         ", 0},
      {"99999999999 ", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"+5          ", 5},
      {"  - 5       ", 0},
  };
  std::string path = dir_.File("i.dbf");
  XbTable* t = XbCreate(&g_context, path.c_str(), fields, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(XbAppend(t), 0);
  XbClose(t);
  for (const auto& [stored, value] : cases) {
    std::string bytes = ReadFileText(path);
    // 32 + 32 + 1 is where the only record starts, and the extra 1 skips its deletion byte, so the
    // 12 field bytes are replaced in place.
    bytes.replace(32 + 32 + 1 + 1, 12, stored);
    WriteFileText(path, bytes);
    t = XbOpen(&g_context, path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(XbFieldInt(XbFieldAt(t, 1)), value) << stored;
    XbClose(t);
  }
}

TEST_F(XbaseTest, RefusesInvalidFieldLists) {
  // Refused in turn are no fields, an empty name, an 11-character name, width 0, width 256, 3
  // decimals in a 4-wide N field, and two names differing only in case.
  const std::vector<std::vector<XbNewField>> lists = {
      {{nullptr, 0, 0, 0}},
      {{"", 'C', 5, 0}, {nullptr, 0, 0, 0}},
      {{"ELEVENCHARS", 'C', 5, 0}, {nullptr, 0, 0, 0}},
      {{"A", 'C', 0, 0}, {nullptr, 0, 0, 0}},
      {{"A", 'C', 256, 0}, {nullptr, 0, 0, 0}},
      {{"A", 'N', 4, 3}, {nullptr, 0, 0, 0}},
      {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}, {nullptr, 0, 0, 0}},
  };
  std::string path = dir_.File("bad.dbf");
  for (const auto& list : lists) {
    EXPECT_EQ(XbCreate(&g_context, path.c_str(), list.data(), nullptr), nullptr) << list.size();
  }
  int index = 0;
  // Passing an index pointer makes creation fail even with valid fields.
  EXPECT_EQ(XbCreate(&g_context, path.c_str(), kFields, &index), nullptr);
}

TEST_F(XbaseTest, BlankDeleteRecallAndPack) {
  std::string path = MakeTable();
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  XbGo(t, 2);
  XbDelete(t);
  EXPECT_TRUE(XbDeleted(t));
  XbGo(t, 3);
  XbDelete(t);
  // Record 3 is deleted and then recalled, so it ends live, and is then blanked to spaces in every
  // field.
  XbRecall(t);
  XbBlank(t);
  XbGo(t, 2);  // records stay visible when marked deleted
  EXPECT_EQ(FieldText(t, "NAME"), "Beta      ");
  EXPECT_TRUE(XbDeleted(t));
  XbGo(t, 3);
  EXPECT_FALSE(XbDeleted(t));
  EXPECT_EQ(FieldText(t, "DAY"), "        ");
  // Pack drops deleted record 2, renumbers record 3 as 2, and leaves the table on record 1.
  XbPack(t);
  EXPECT_EQ(XbRecCount(t), 2u);
  EXPECT_EQ(XbRecNo(t), 1u);
  XbGo(t, 2);
  EXPECT_EQ(FieldText(t, "NAME"), "          ");
  XbClose(t);
  std::string bytes = ReadFileText(path);
  // Two 33-byte records remain, the count at byte 4 is 2, and the end mark is written again after
  // them.
  EXPECT_EQ(bytes.size(), 32u + 5 * 32 + 1 + 2 * 33 + 1);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(XbaseTest, FlushMakesAChangeVisibleToAnotherReader) {
  std::string path = MakeTable();
  XbTable* writer = XbOpen(&g_context, path.c_str());
  XbTable* reader = XbOpen(&g_context, path.c_str());
  ASSERT_TRUE(writer && reader);
  // The change stays in the writer's copy of its current record until XbFlush writes it, and the
  // reader sees it only after repositioning.
  XbAssignText(XbFieldAt(writer, 1), "Changed");
  XbTop(reader);
  EXPECT_EQ(FieldText(reader, "NAME"), "Alpha     ");  // still only in the writer's record
  EXPECT_EQ(XbFlush(writer), 0);
  XbTop(reader);
  EXPECT_EQ(FieldText(reader, "NAME"), "Changed   ");
  ASSERT_EQ(XbAppend(writer), 0);
  XbClose(reader);
  // A table opened after the append reads the new count of 4 from the header.
  reader = XbOpen(&g_context, path.c_str());
  EXPECT_EQ(XbRecCount(reader), 4u);
  XbClose(reader);
  XbClose(writer);
}

TEST_F(XbaseTest, LockHoldsOtherProcessesOffUntilUnlock) {
  std::string path = MakeTable();
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(OtherProcessCanLock(path));
  XbLock(t);
  EXPECT_FALSE(OtherProcessCanLock(path));
  XbUnlock(t);
  EXPECT_TRUE(OtherProcessCanLock(path));
  XbLock(t);
  // Closing a table that holds the lock releases it.
  XbClose(t);
  EXPECT_TRUE(OtherProcessCanLock(path));
}

TEST_F(XbaseTest, LockBelongsToTheTableNotTheProcess) {
  std::string path = MakeTable();
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  XbLock(t);
  // Another table on the same file in this process comes and goes; the lock stays with t.
  XbTable* other = XbOpen(&g_context, path.c_str());
  ASSERT_NE(other, nullptr);
  XbClose(other);
  EXPECT_FALSE(OtherProcessCanLock(path));
  // Another table of this process waits for it like another process would.
  std::atomic<int> locked{0};
  std::thread waiter([&] {
    XbTable* second = XbOpen(&g_context, path.c_str());
    XbLock(second);
    locked = 1;
    XbClose(second);
  });
  // 100 ms gives the waiter time to reach XbLock, where it must still be blocked.
  usleep(100 * 1000);
  EXPECT_EQ(locked.load(), 0);
  XbUnlock(t);
  waiter.join();
  EXPECT_EQ(locked.load(), 1);
  XbClose(t);
}

TEST_F(XbaseTest, LockReadsTheCountAndTheRecordAfresh) {
  std::string path = MakeTable();
  XbTable* reader = XbOpen(&g_context, path.c_str());
  XbTable* writer = XbOpen(&g_context, path.c_str());
  ASSERT_TRUE(reader && writer);
  XbGo(reader, 1);
  XbAssignText(XbFieldAt(reader, 4), "F");  // a change of its own, not yet written
  XbGo(writer, 1);
  XbAssignText(XbFieldAt(writer, 1), "Writer");
  ASSERT_EQ(XbAppend(writer), 0);
  EXPECT_EQ(XbRecCount(reader), 3u);
  // The lock rereads the record count and the current record from the file. A field this table
  // changed itself keeps its pending value, and writing it back later keeps the writer's NAME, as
  // the reopen below shows.
  XbLock(reader);
  EXPECT_EQ(XbRecCount(reader), 4u);
  EXPECT_EQ(FieldText(reader, "NAME"), "Writer    ");
  EXPECT_EQ(FieldText(reader, "FLAG"), "F") << "its own pending change stays";
  XbUnlock(reader);
  XbClose(reader);
  XbClose(writer);
  reader = XbOpen(&g_context, path.c_str());
  EXPECT_EQ(FieldText(reader, "NAME"), "Writer    ");
  EXPECT_EQ(FieldText(reader, "FLAG"), "F");
  XbClose(reader);
}

TEST_F(XbaseTest, AppendGoesAfterTheFilesLastRecord) {
  std::string path = MakeTable();
  XbTable* first = XbOpen(&g_context, path.c_str());
  XbTable* second = XbOpen(&g_context, path.c_str());
  ASSERT_TRUE(first && second);
  ASSERT_EQ(XbAppend(first), 0);
  XbAssignText(XbFieldAt(first, 1), "First");
  // XbAppend places the record after the file's last record at that moment, not after the count
  // read at open, so the first append makes 4 and this one gets 5.
  ASSERT_EQ(XbAppend(second), 0);  // opened when there were three records
  EXPECT_EQ(XbRecNo(second), 5u);
  XbAssignText(XbFieldAt(second, 1), "Second");
  XbClose(first);
  XbClose(second);
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_EQ(XbRecCount(t), 5u);
  XbGo(t, 4);
  EXPECT_EQ(FieldText(t, "NAME"), "First     ");
  XbGo(t, 5);
  EXPECT_EQ(FieldText(t, "NAME"), "Second    ");
  XbClose(t);
  std::string bytes = ReadFileText(path);
  // 193 + 5 * 33 + 1 bytes: both appends reached the file, followed by one end mark.
  EXPECT_EQ(bytes.size(), 32u + 5 * 32 + 1 + 5 * 33 + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
}

TEST_F(XbaseTest, OnlyTheFieldsAChangeTouchedAreWrittenBack) {
  std::string path = MakeTable();
  XbTable* a = XbOpen(&g_context, path.c_str());
  XbTable* b = XbOpen(&g_context, path.c_str());
  ASSERT_TRUE(a && b);
  XbAssignText(XbFieldAt(a, 1), "FromA");
  ASSERT_EQ(XbFlush(a), 0);
  XbAssignDouble(XbFieldAt(b, 2), 99);  // b still holds record 1 as it was read at open
  XbDelete(b);
  ASSERT_EQ(XbFlush(b), 0);
  XbClose(a);
  XbClose(b);
  std::string bytes = ReadFileText(path);
  // b wrote only QTY and the deletion flag, so a's NAME survives. '*' marks the record deleted, 99
  // replaces 42, and the rest is as created.
  EXPECT_EQ(bytes.substr(32 + 5 * 32 + 1, 33), "*FromA        99    3.25T20240301");
}

TEST_F(XbaseTest, DateFieldsTakeNumbersAsCalendarDates) {
  std::string path = MakeTable();
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  XbField* day = XbFieldAt(t, 5);
  // Valid YYYYMMDD dates are accepted (2000 is a leap year, 1900 is not, and April has 30 days),
  // and 0 blanks the field. Any other value returns -1 and leaves the field as it was.
  const std::pair<double, const char*> cases[] = {
      {20000229, "20000229"}, {19000229, nullptr}, {20240431, nullptr}, {2024.5, nullptr},
      {1e300, nullptr},       {NAN, nullptr},      {0, "        "},     {18991231, "18991231"},
  };
  for (const auto& [number, stored] : cases) {
    char before[9];
    XbFieldCopyText(day, before, sizeof before);
    EXPECT_EQ(XbAssignDouble(day, number), stored ? 0 : -1) << number;
    EXPECT_EQ(FieldText(t, "DAY"), stored ? stored : before) << number;
  }
  // Infinity is refused by a numeric field as well.
  EXPECT_NE(XbAssignDouble(XbFieldAt(t, 2), INFINITY), 0);
  XbClose(t);
}

TEST_F(XbaseTest, ReadsOtherFieldTypesAndVersionsAsText) {
  const XbNewField fields[] = {{"MEMO", 'C', 10, 0}, {"CODE", 'C', 4, 0}, {nullptr, 0, 0, 0}};
  std::string path = dir_.File("m.dbf");
  XbTable* t = XbCreate(&g_context, path.c_str(), fields, nullptr);
  ASSERT_NE(t, nullptr);
  XbAppend(t);
  XbAssignText(XbFieldAt(t, 1), "        17");
  XbAssignText(XbFieldAt(t, 2), "AB");
  XbClose(t);
  const std::string sound = ReadFileText(path);
  // dBase III with memo (0x83, memo block number in an M field), dBase IV, FoxPro.
  for (unsigned char version : {0x83, 0x04, 0x8B, 0xF5, 0x30}) {
    std::string bytes = sound;
    bytes[0] = char(version);
    // Offsets 32 + 11 and 64 + 11 are the type letters of fields 1 and 2.
    bytes[32 + 11] = 'M';
    bytes[64 + 11] = 'Q';  // a type this engine does not know
    WriteFileText(path, bytes);
    t = XbOpen(&g_context, path.c_str());
    ASSERT_NE(t, nullptr) << int(version);
    EXPECT_EQ(XbFieldType(XbFieldAt(t, 1)), 'M');
    EXPECT_EQ(FieldText(t, "MEMO"), "        17");
    EXPECT_EQ(XbFieldInt(XbFieldAt(t, 1)), 17);
    EXPECT_EQ(FieldText(t, "CODE"), "AB  ");
    XbAssignText(XbFieldAt(t, 2), "XYZ");  // others are stored as text, left-aligned
    EXPECT_EQ(FieldText(t, "CODE"), "XYZ ");
    XbClose(t);
  }
}

TEST_F(XbaseTest, RefusesWhatIsNotATable) {
  // A missing file, a directory and a null context each give nullptr.
  EXPECT_EQ(XbOpen(&g_context, dir_.File("missing.dbf").c_str()), nullptr);
  EXPECT_EQ(XbOpen(&g_context, dir_.path().c_str()), nullptr);
  EXPECT_EQ(XbOpen(nullptr, dir_.File("missing.dbf").c_str()), nullptr);
}

// Damaged tables: each case changes a sound two-record table; open must refuse it, or open it
// and read every field of every record without reading past the end.
struct Damage {
  const char* what;
  std::function<void(std::string&)> change;
  bool opens;
};

// Writes a little-endian 16-bit value at a byte offset, the order the header uses.
void Put16(std::string& b, size_t at, unsigned v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
// Writes a little-endian 32-bit value, low byte first.
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

TEST_F(XbaseTest, DamagedTablesAreRefusedOrReadSafely) {
  const XbNewField fields[] = {{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 0}, {nullptr, 0, 0, 0}};
  // Widths 5 and 4 plus the deletion byte make 10-byte records, and the header is 32 + 2 * 32 + 1
  // = 97 bytes.
  const size_t headerLen = 32 + 2 * 32 + 1, recLen = 10;
  const std::vector<Damage> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, false},
      {"header cut at 20 bytes", [](std::string& b) { b.resize(20); }, false},
      {"cut inside the descriptors", [](std::string& b) { b.resize(50); }, false},
      {"cut inside the last record", [&](std::string& b) { b.resize(headerLen + recLen + 4); },
       false},
      {"record count larger than the file", [](std::string& b) { Put32(b, 4, 1000); }, false},
      {"record count 0xFFFFFFFF", [](std::string& b) { Put32(b, 4, 0xFFFFFFFFu); }, false},
      {"header length past the end", [](std::string& b) { Put16(b, 8, 60000); }, false},
      {"header length below one descriptor", [](std::string& b) { Put16(b, 8, 40); }, false},
      {"descriptors without terminator",
       [&](std::string& b) {
         // The byte after the last descriptor no longer ends the list, and the file stops there,
         // so no terminator is ever found.
         b[headerLen - 1] = 'X';
         b.resize(headerLen);
       },
       false},
      {"terminator replaced, records follow", [&](std::string& b) { b[headerLen - 1] = 0; }, false},
      {"zero-width field", [](std::string& b) { b[64 + 16] = 0; }, false},
      {"huge field width", [](std::string& b) { b[64 + 16] = char(255); }, false},
      {"record length 0", [](std::string& b) { Put16(b, 10, 0); }, false},
      {"record length 65535", [](std::string& b) { Put16(b, 10, 65535); }, false},
      {"unknown version", [](std::string& b) { b[0] = 0x7F; }, false},
      {"field with empty name", [](std::string& b) { b[64] = 0; }, false},
      {"name without terminator", [](std::string& b) { memcpy(&b[32], "ABCDEFGHIJK", 11); }, true},
      {"record longer than its fields",
       [&](std::string& b) {
         // A 12-byte record length over 20 bytes of data fits only one record, so the count is set
         // to 1.
         Put16(b, 10, recLen + 2);
         Put32(b, 4, 1);
       },
       true},
      {"header length beyond the terminator (backlink)",
       [&](std::string& b) {
         // A header length of 107 starts the records 10 bytes into the data, and the 11 bytes left
         // (one record plus the end mark) hold a count of 1.
         Put16(b, 8, headerLen + 10);
         Put32(b, 4, 1);
       },
       true},
      {"no end mark", [](std::string& b) { b.pop_back(); }, true},
      {"record count lower than the data", [](std::string& b) { Put32(b, 4, 1); }, true},
      {"binary bytes in the records",
       [&](std::string& b) { memcpy(&b[headerLen + 1], "\0\xff\x01\x80\0", 5); }, true},
  };
  std::string path = dir_.File("d.dbf");
  XbTable* t = XbCreate(&g_context, path.c_str(), fields, nullptr);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 2; ++i) {
    XbAppend(t);
    XbAssignText(XbFieldAt(t, 1), "abc");
    XbAssignDouble(XbFieldAt(t, 2), i);
  }
  XbClose(t);
  const std::string sound = ReadFileText(path);
  // A sound file is 97 + 2 * 10 + 1 = 118 bytes.
  ASSERT_EQ(sound.size(), headerLen + 2 * recLen + 1);
  for (const Damage& c : cases) {
    std::string bytes = sound;
    c.change(bytes);
    WriteFileText(path, bytes);
    t = XbOpen(&g_context, path.c_str());
    EXPECT_EQ(t != nullptr, c.opens) << c.what;
    if (!t) continue;
    // Every record of a table that opens must be reachable, and each field's copied text must stay
    // within its declared width.
    for (uint32_t r = 1; r <= XbRecCount(t); ++r) {
      EXPECT_EQ(XbGo(t, r), 0) << c.what;
      for (int f = 1; f <= XbFieldCount(t); ++f) {
        // One byte more than the widest possible field, so the copy is never cut.
        char buf[kXbMaxFieldWidth + 1];
        XbFieldCopyText(XbFieldAt(t, f), buf, sizeof buf);
        EXPECT_LE(strlen(buf), XbFieldWidth(XbFieldAt(t, f))) << c.what;
        // The integer read runs for its reads of the record bytes, and its value is not checked.
        XbFieldInt(XbFieldAt(t, f));
      }
    }
    XbClose(t);
  }
}

TEST_F(XbaseTest, ReadsATableThatShrankAfterOpen) {
  std::string path = MakeTable();
  XbTable* t = XbOpen(&g_context, path.c_str());
  ASSERT_NE(t, nullptr);
  // The file is cut to the header plus one record while the table is still open.
  ASSERT_EQ(truncate(path.c_str(), 32 + 5 * 32 + 1 + 33), 0);
  // Record 1 is still in the file, so going to the top succeeds.
  EXPECT_EQ(XbTop(t), 0);
  EXPECT_NE(XbGo(t, 3), 0);  // no longer in the file: refused, not read past the end
  EXPECT_EQ(XbRecNo(t), 1u);
  XbClose(t);
}

}  // namespace
