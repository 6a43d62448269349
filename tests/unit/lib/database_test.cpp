// Tests of CDatabase: opening and creating, the field cache and trimming, the flush flag and
// unlocking after changes, searching, copying records and objects, and the failure messages.
#include "lib/database.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/library_message.h"
#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

namespace {

// CaptureMessage takes this lock for each entry it adds.
std::mutex g_messagesMutex;
std::vector<std::string> g_messages;  // "caption|text" of each message shown

// The caption comes first in the entry, although it is the second argument;
// ShowLibraryMessage("CDatabase::Top", "Error") is recorded as "Error|CDatabase::Top".
void CaptureMessage(const char* text, const char* caption) {
  std::lock_guard<std::mutex> lock(g_messagesMutex);
  g_messages.push_back(std::string(caption) + "|" + text);
}

// The null name ends the list. The tests' byte offsets come from the dBASE layout: a 32-byte
// header, 32 bytes for each of the 3 fields and 1 end byte make 129, and each record is 1 deletion
// flag byte plus 10 + 4 + 6 = 21.
const FIELD4INFO kFields[] = {
    {"TY1", 'C', 10, 0}, {"STATUS", 'N', 4, 0}, {"NOTE", 'C', 6, 0}, {nullptr, 0, 0, 0}};

// Rows as (TY1, STATUS, NOTE) texts.
struct Row {
  const char* ty1;
  const char* status;
  const char* note;
};

// The count includes the dot entries and the descriptor of the directory being read, so only the
// difference between two counts means anything.
int OpenDescriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++count;
  if (d) closedir(d);
  return count;
}

// Routes every library message into g_messages for each test; TearDown puts the default handler
// back.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    SetLibraryMessageHandler(CaptureMessage);
  }
  void TearDown() override { SetLibraryMessageHandler(nullptr); }

  // Writes a table with rows through a separate object and closes it.
  std::string MakeTable(const char* name, const std::vector<Row>& rows) {
    std::string path = dir_.File(name);
    CDatabase db;
    EXPECT_EQ(db.Create(path.c_str(), kFields), 1);
    for (const Row& r : rows) {
      EXPECT_EQ(db.Append(), 1);
      db.Replace("TY1", r.ty1);
      db.Replace("STATUS", r.status);
      db.Replace("NOTE", r.note);
    }
    db.Close();
    return path;
  }
  // The text of field at record recNo, read by another object.
  std::string ReadElsewhere(const std::string& path, uint32_t recNo, const char* field) {
    CDatabase other;
    char text[300] = "?";
    if (!other.Open(path.c_str())) return "(no table)";
    other.Go(recNo);
    other.Read(field, text);
    other.Close();
    return text;
  }

  TempDir dir_;
};

// A missing file fails with 0 and shows no message. Close still returns 1, even twice.
TEST_F(DatabaseTest, OpenOnAMissingFileFailsSilently) {
  CDatabase db;
  EXPECT_EQ(db.Open(dir_.File("missing.dbf").c_str()), 0);
  EXPECT_EQ(db.Close(), 1);
  EXPECT_EQ(db.Close(), 1);
  EXPECT_TRUE(g_messages.empty());
}

// Ten more opens on the same object leave the descriptor count unchanged, so each Open closes the
// table held before it.
TEST_F(DatabaseTest, OpenAgainClosesTheFirstTable) {
  std::string a = MakeTable("a.dbf", {{"EXT", "3", "a"}});
  std::string b = MakeTable("b.dbf", {{"GSM", "1", "b"}, {"INT", "2", "b"}});
  CDatabase db;
  ASSERT_EQ(db.Open(a.c_str()), 1);
  int before = OpenDescriptors();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(db.Open(b.c_str()), 1);
    ASSERT_EQ(db.Open(a.c_str()), 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(db.Open(b.c_str()), 1);
  EXPECT_EQ(db.RecCount(), 2u);
  char text[11];
  db.Top();
  EXPECT_EQ(db.Read("TY1", text), 1);
  EXPECT_STREQ(text, "GSM");
  db.Close();
}

// Only trailing blanks are removed: leading blanks stay, and a tab before a blank stays too. The
// numeric field stores "  3" right-aligned in its 4 places as "   3".
TEST_F(DatabaseTest, ReadTrimsOnlyTrailingBlanks) {
  std::string path = MakeTable("t.dbf", {{"ABC", "  3", "x\t "}, {"", "", "  y"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  struct Case {
    uint32_t rec;
    const char* field;
    const char* text;
  } cases[] = {{1, "TY1", "ABC"}, {1, "STATUS", "   3"}, {1, "NOTE", "x\t"},
               {2, "TY1", ""},    {2, "STATUS", ""},     {2, "NOTE", "  y"}};
  for (const Case& c : cases) {
    db.Go(c.rec);
    char text[11];
    // The '#' fill makes a missing terminator or stray bytes show in the comparison.
    memset(text, '#', sizeof text);
    EXPECT_EQ(db.Read(c.field, text), 1);
    EXPECT_STREQ(text, c.text) << c.rec << " " << c.field;
  }
  int value = -1;
  db.Go(1);
  EXPECT_EQ(db.Read("STATUS", &value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(db.FieldLength("TY1"), 10u);
  // Field names are looked up without regard to case.
  EXPECT_EQ(db.FieldLength("ty1"), 10u);
  // Field numbers start at 1, so 2 is STATUS.
  EXPECT_STREQ(db.Fieldname(2), "STATUS");
  EXPECT_EQ(db.IsField("NOTE"), 1);
  db.Close();
}

TEST_F(DatabaseTest, ReadOfStoredBinaryBytesEndsAtTheFirstNul) {
  std::string path = MakeTable("t.dbf", {{"A", "1", ""}, {"B", "2", ""}, {"C", "3", ""}});
  const size_t headerLen = 32 + 3 * 32 + 1, recLen = 1 + 10 + 4 + 6;
  std::string bytes = ReadFileText(path);
  // Record r starts at headerLen + (r - 1) × 21, and the + 1 skips its deletion flag, so each
  // replace covers exactly the 10 bytes of TY1.
  bytes.replace(headerLen + 1, 10, std::string("AB\0CD     ", 10));
  bytes.replace(headerLen + recLen + 1, 10, std::string("AB  \0CD   ", 10));
  bytes.replace(headerLen + 2 * recLen + 1, 10, std::string("\0         ", 10));
  WriteFileText(path, bytes);
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  const char* expected[] = {"AB", "AB", ""};
  for (uint32_t r = 1; r <= 3; ++r) {
    db.Go(r);
    char text[11];
    memset(text, '#', sizeof text);
    EXPECT_EQ(db.Read("TY1", text), 1);
    EXPECT_STREQ(text, expected[r - 1]) << r;
    EXPECT_EQ(db.Read("NOTE", text), 1);  // the other fields of such a record read as ever
    EXPECT_STREQ(text, "") << r;
  }
  db.Close();
}

// An unknown field name makes every call return 0 and leaves the caller's buffer, the record
// position and the file unchanged.
TEST_F(DatabaseTest, UnknownFieldNamesChangeNothing) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"}, {"INT", "0", "b"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Go(2);
  char text[8] = "keep";
  int value = 99;
  EXPECT_EQ(db.Read("NOPE", text), 0);
  EXPECT_STREQ(text, "keep");
  EXPECT_EQ(db.Read("NOPE", &value), 0);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(db.Replace("NOPE", "x"), 0);
  EXPECT_EQ(db.Replace("NOPE", 5), 0);
  EXPECT_EQ(db.FieldLength("NOPE"), 0u);
  EXPECT_EQ(db.IsField("NOPE"), 0);
  EXPECT_EQ(db.IsField("STATU"), 0);
  EXPECT_EQ(db.Find("NOPE", "EXT"), 0u);
  EXPECT_EQ(db.Find("NOPE", 3), 0u);
  EXPECT_EQ(db.RecNo(), 2u);  // not moved
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 2, "TY1"), "INT");
}

// Find starts at the current record, matches the whole stored text with case counted, and leaves
// the position on the record it found.
TEST_F(DatabaseTest, FindSearchesForwardFromTheCurrentRecord) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"},
                                         {"GSM", "1", "b"},
                                         {"FAX", "6", "c"},
                                         {"EXT", "3", "d"},
                                         {"INT", "-1", "e"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Top();
  EXPECT_EQ(db.Find("TY1", "EXT"), 1u);
  EXPECT_EQ(db.Find("TY1", "GSM"), 2u);
  EXPECT_EQ(db.RecNo(), 2u);  // stays on the found record
  db.Go(3);
  EXPECT_EQ(db.Find("TY1", "GSM"), 0u);  // records 1 and 2 are not seen
  EXPECT_EQ(db.RecNo(), 5u);             // the failed search ends on the last record
  db.Go(3);
  EXPECT_EQ(db.Find("TY1", "EXT"), 4u);
  db.Top();
  EXPECT_EQ(db.Find("TY1", "ext"), 0u);  // case-sensitive
  db.Top();
  EXPECT_EQ(db.Find("TY1", "EX"), 0u);  // the whole text
  db.Top();
  // A number search compares the field's value, so the stored "  -1" matches -1.
  EXPECT_EQ(db.Find("STATUS", -1), 5u);
  db.Go(2);
  EXPECT_EQ(db.Find("STATUS", 3), 4u);
  EXPECT_EQ(db.Find("STATUS", 7), 0u);
  db.Close();
}

TEST_F(DatabaseTest, FlushFlagDecidesWhenAChangeReachesTheFile) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"}});
  CDatabase db;
  db.SetFlush(0);
  ASSERT_EQ(db.Open(path.c_str()), 1);  // Open sets the flush flag to 1 again
  EXPECT_EQ(db.Replace("TY1", "GSM"), 1);
  // With the flush flag at 1, a change is in the file as soon as Replace returns.
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "GSM");
  db.SetFlush(0);
  EXPECT_EQ(db.Replace("TY1", "INT"), 1);
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "GSM");  // held back
  db.Flush();
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "INT");
  db.Close();
  EXPECT_TRUE(g_messages.empty());
}

// The whole list is run twice, with the flush flag at 0 and at 1. Each change is made while the
// table is locked, and it must leave the table open to another process's lock.
TEST_F(DatabaseTest, EveryChangeUnlocksTheTable) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"}, {"GSM", "1", "b"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Go(1);
  for (int flush = 0; flush <= 1; ++flush) {
    db.SetFlush(flush);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"Replace text", [&] { db.Replace("NOTE", "z"); }},
        {"Replace number", [&] { db.Replace("STATUS", 4); }},
        {"Blank", [&] { db.Blank(); }},
        {"Delete", [&] { db.Delete(); }},
        {"Recall", [&] { db.Recall(); }},
        {"CopyRecord", [&] { db.CopyRecord(2, 1); }},
        {"Flush", [&] { db.Flush(); }},
        {"Unlock", [&] { db.Unlock(); }},
    };
    for (const auto& [what, change] : changes) {
      db.Lock();
      ASSERT_FALSE(OtherProcessCanLock(path)) << what;
      change();
      EXPECT_TRUE(OtherProcessCanLock(path)) << what << " flush " << flush;
    }
  }
  db.Close();
}

TEST_F(DatabaseTest, ReplaceNumberIsFormattedForTheField) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Replace("STATUS", -1);
  db.Replace("TY1", 25);
  db.Close();
  // A number is right-aligned in the field's 4 places. In the character field it is written from
  // the left, and the trailing blanks are trimmed on reading.
  EXPECT_EQ(ReadElsewhere(path, 1, "STATUS"), "  -1");
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "25");
}

// Create writes a new empty table over any file at the path, even over the file of the table this
// object has open.
TEST_F(DatabaseTest, CreateReplacesAnExistingFile) {
  std::string path = dir_.File("t.dbf");
  WriteFileText(path, "not a table at all");
  CDatabase db;
  ASSERT_EQ(db.Create(path.c_str(), kFields), 1);
  EXPECT_EQ(db.RecCount(), 0u);
  EXPECT_EQ(db.IsField("STATUS"), 1);
  EXPECT_EQ(db.Append(), 1);
  EXPECT_EQ(db.Replace("TY1", "DCT"), 1);
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "DCT");  // flush flag 1
  ASSERT_EQ(db.Create(path.c_str(), kFields), 1);   // over the open table's own file
  EXPECT_EQ(db.RecCount(), 0u);
  db.Close();
  EXPECT_TRUE(g_messages.empty());
}

// A zero-length field and a missing directory each make Create fail with one message.
TEST_F(DatabaseTest, CreateFailureShowsItsMessage) {
  const FIELD4INFO bad[] = {{"A", 'C', 0, 0}, {nullptr, 0, 0, 0}};
  CDatabase db;
  EXPECT_EQ(db.Create(dir_.File("t.dbf").c_str(), bad), 0);
  EXPECT_EQ(db.Create(dir_.File("no/such/dir/t.dbf").c_str(), kFields), 0);
  EXPECT_EQ(g_messages,
            (std::vector<std::string>{"Error|CDatabase::Create", "Error|CDatabase::Create"}));
  EXPECT_EQ(db.Close(), 1);
}

// On an empty table, Top, Bottom and Go each show one message, while Skip just returns 0 without
// one.
TEST_F(DatabaseTest, PositioningOnAnEmptyTableShowsMessages) {
  std::string path = MakeTable("e.dbf", {});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  EXPECT_EQ(db.RecCount(), 0u);
  db.Top();
  db.Bottom();
  db.Go(1);
  EXPECT_EQ(db.Skip(1), 0u);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"Error|CDatabase::Top", "Error|CDatabase::Bottom",
                                                  "Error|CDatabase::Go"}));
  db.Close();
}

TEST_F(DatabaseTest, SkipReturnsTheRecordNumber) {
  std::string path = MakeTable("t.dbf", {{"A", "1", ""}, {"B", "2", ""}, {"C", "3", ""}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Top();
  // Skip stops at the last record: from record 3, Skip(1) stays at 3.
  EXPECT_EQ(db.Skip(2), 3u);
  EXPECT_EQ(db.Skip(1), 3u);
  EXPECT_EQ(db.Skip(-1), 2u);
  db.Bottom();
  EXPECT_EQ(db.RecNo(), 3u);
  // Record 7 does not exist in a 3-record table, so Go shows a message.
  db.Go(7);
  EXPECT_EQ(g_messages, std::vector<std::string>{"Error|CDatabase::Go"});
  db.Close();
}

TEST_F(DatabaseTest, CopyRecordCopiesEveryStoredText) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "one"},
                                         {"EXT", "  3", " two"},
                                         {"C", "3", "three"},
                                         {"D", "4", "four"},
                                         {"E", "5", "five"}});
  const size_t headerLen = 32 + 3 * 32 + 1, recLen = 1 + 10 + 4 + 6;
  std::string before = ReadFileText(path);
  // headerLen + 21 is the start of record 2; the flag byte and the 10 bytes of TY1 bring it to
  // STATUS, whose bytes become a left-aligned "3   ".
  before.replace(headerLen + recLen + 11, 4, "3   ");  // a number stored left-aligned
  WriteFileText(path, before);
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.CopyRecord(2, 5);
  EXPECT_EQ(db.RecNo(), 5u);
  db.Close();
  std::string after = ReadFileText(path);
  EXPECT_EQ(after.substr(headerLen + recLen, recLen), before.substr(headerLen + recLen, recLen));
  EXPECT_EQ(after.substr(headerLen + 4 * recLen, recLen),
            before.substr(headerLen + recLen, recLen));
  // The copy is byte for byte: the blank deletion flag, the TY1 text, the left-aligned number and
  // the NOTE with its leading blank.
  EXPECT_EQ(after.substr(headerLen + 4 * recLen, recLen), " EXT       3    two  ");
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(DatabaseTest, AppendBlankDeleteRecallPack) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "one"}, {"B", "2", "two"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  EXPECT_EQ(db.Append(), 1);
  EXPECT_EQ(db.RecNo(), 3u);
  char text[11] = "x";
  EXPECT_EQ(db.Read("TY1", text), 1);
  EXPECT_STREQ(text, "");  // an appended record is blank
  db.Replace("TY1", "C");
  db.Go(1);
  db.Blank();
  db.Go(2);
  db.Delete();
  db.Recall();
  db.Go(3);
  db.Delete();
  db.Pack();
  EXPECT_EQ(db.RecCount(), 2u);
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "");
  EXPECT_EQ(ReadElsewhere(path, 2, "NOTE"), "two");
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(DatabaseTest, ACopyOfAnOpenObjectReadsTheSameTable) {
  std::string path = MakeTable("t.dbf", {{"A", "1", ""}, {"B", "2", ""}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  char text[11];
  {
    CDatabase copy(db);
    copy.Go(2);
    // The copy shares both the table and the position, so its Go moves db too.
    EXPECT_EQ(db.RecNo(), 2u);  // one table, one position
    EXPECT_EQ(db.Read("TY1", text), 1);
    EXPECT_STREQ(text, "B");
  }  // the copy's destructor releases nothing
  CDatabase assigned;
  assigned = db;
  assigned.Top();
  EXPECT_EQ(assigned.Read("TY1", text), 1);
  EXPECT_STREQ(text, "A");
  EXPECT_EQ(assigned.Close(), 1);  // closes the table for db as well
  EXPECT_EQ(db.RecCount(), 0u);
}

TEST_F(DatabaseTest, ClosingOneCopyLeavesTheOthersSafeToCall) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "x"}, {"B", "2", "y"}});
  std::optional<CDatabase> source;  // its destructor is not virtual: no delete through a pointer
  source.emplace();
  ASSERT_EQ(source->Open(path.c_str()), 1);
  source->Go(2);
  CDatabase copy(*source);
  CDatabase assigned;
  assigned = *source;
  // The copy's Close closes the table that all three share, so the other two then find no table
  // open.
  EXPECT_EQ(copy.Close(), 1);
  // Every operation of the others finds no table open; none reaches what the close released.
  for (CDatabase* db : {&*source, &assigned}) {
    char text[11] = "keep";
    int value = 7;
    EXPECT_EQ(db->RecCount(), 0u);
    EXPECT_EQ(db->RecNo(), 0u);
    EXPECT_EQ(db->Read("TY1", text), 0);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(db->Read("STATUS", &value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(db->Replace("TY1", "z"), 0);
    EXPECT_EQ(db->Replace("STATUS", 3), 0);
    EXPECT_EQ(db->FieldLength("TY1"), 0u);
    EXPECT_EQ(db->IsField("TY1"), 0);
    // With no table open, a field name reads as an empty text.
    EXPECT_STREQ(db->Fieldname(1), "");
    EXPECT_EQ(db->Find("TY1", "A"), 0u);
    EXPECT_EQ(db->Find("STATUS", 1), 0u);
    EXPECT_EQ(db->Append(), 0);
    EXPECT_EQ(db->Skip(1), 0u);
    db->CopyRecord(1, 2);
    db->Blank();
    db->Delete();
    db->Recall();
    db->Pack();
    db->Lock();
    db->Unlock();
    db->Top();
    EXPECT_EQ(db->Close(), 1);
  }
  // An object opened again has a table of its own; the others stay closed.
  ASSERT_EQ(source->Open(path.c_str()), 1);
  EXPECT_EQ(source->RecCount(), 2u);
  EXPECT_EQ(assigned.RecCount(), 0u);
  // last shares source's new table.
  CDatabase last(*source);
  int before = OpenDescriptors();
  // Destroying source leaves the table open, because last still holds it.
  source.reset();
  EXPECT_EQ(last.RecCount(), 2u) << "a copy goes on after its source is destroyed";
  last = assigned;  // the last holder lets go: the table is closed with it
  // The shared table's descriptor is the only one released.
  EXPECT_EQ(OpenDescriptors(), before - 1);
  // Closing through the last holder leaves the file intact.
  EXPECT_EQ(ReadElsewhere(path, 2, "TY1"), "B");
}

TEST_F(DatabaseTest, CopyRecordWithoutAnOpenTableDoesNothing) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "x"}, {"B", "2", "y"}});
  const std::string before = ReadFileText(path);
  CDatabase never;
  never.CopyRecord(1, 2);
  CDatabase closed;
  ASSERT_EQ(closed.Open(path.c_str()), 1);
  EXPECT_EQ(closed.Close(), 1);
  closed.CopyRecord(1, 2);  // the field count of the closed table is still known
  EXPECT_TRUE(g_messages.empty());
  // The file is byte for byte unchanged, and no message was shown.
  EXPECT_EQ(ReadFileText(path), before);
}

TEST_F(DatabaseTest, ReplaceWithANullTextIsRefused) {
  std::string path = MakeTable("t.dbf", {{"EXT", "3", "a"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  // A null text is refused with 0, and the field keeps "EXT".
  EXPECT_EQ(db.Replace("TY1", static_cast<const char*>(nullptr)), 0);
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "EXT");
}

// A number on a date field must be a valid YYYYMMDD date. 20230229 is refused because 2023 has no
// 29 February, and year 0 is refused as well. 10101 is stored zero-padded as "00010101", and 0
// blanks the field. A refused number leaves the stored date as it was.
TEST_F(DatabaseTest, NumbersOnADateFieldAreValidDatesOrRefused) {
  const FIELD4INFO fields[] = {{"DAY", 'D', 8, 0}, {nullptr, 0, 0, 0}};
  std::string path = dir_.File("d.dbf");
  CDatabase db;
  ASSERT_EQ(db.Create(path.c_str(), fields), 1);
  ASSERT_EQ(db.Append(), 1);
  ASSERT_EQ(db.Replace("DAY", "20000101"), 1);
  struct Case {
    int number;
    int result;
    const char* stored;  // what the field holds afterwards
  } cases[] = {
      {20240229, 1, "20240229"},
      {20230229, 0, "20240229"},
      {19991231, 1, "19991231"},
      {20241301, 0, "19991231"},
      {20240100, 0, "19991231"},
      {123, 0, "19991231"},
      {-20240101, 0, "19991231"},
      {99991231, 1, "99991231"},
      {101, 0, "99991231"},
      {10101, 1, "00010101"},
      {0, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db.Replace("DAY", c.number), c.result) << c.number;
    char text[9] = "?";
    EXPECT_EQ(db.Read("DAY", text), 1);
    EXPECT_STREQ(text, c.stored) << c.number;
  }
  db.Close();
  EXPECT_TRUE(g_messages.empty());
}

// Only C, N, F, L and D fields are created, in either case. Every other kind, a zero type, a name
// that starts with a digit and a name with a blank are refused with one message. A 10-character
// name and a length of 255 are accepted.
TEST_F(DatabaseTest, CreateRefusesKindsItCannotWrite) {
  struct Case {
    FIELD4INFO field;
    int created;
  } cases[] = {
      {{"MEMO", 'M', 10, 0}, 0}, {{"PICTURE", 'G', 10, 0}, 0}, {{"BLOB", 'B', 10, 0}, 0},
      {{"PIC", 'P', 10, 0}, 0},  {{"ODD", 'Q', 5, 0}, 0},      {{"STAMP", '@', 8, 0}, 0},
      {{"INT", 'I', 4, 0}, 0},   {{"WHEN", 'T', 8, 0}, 0},     {{"CASH", 'Y', 8, 0}, 0},
      {{"ZERO", 0, 5, 0}, 0},    {{"1ST", 'C', 5, 0}, 0},      {{"TWO WORDS", 'C', 5, 0}, 0},
      {{"NAME", 'c', 5, 0}, 1},  {{"QTY", 'n', 5, 1}, 1},      {{"PRICE", 'f', 9, 2}, 1},
      {{"FLAG", 'l', 1, 0}, 1},  {{"DAY", 'd', 8, 0}, 1},      {{"LONG_NAME1", 'C', 255, 0}, 1},
  };
  for (const Case& c : cases) {
    // A zero type would end the text, so it is shown as '0'.
    SCOPED_TRACE(std::string(c.field.name) + " " + char(c.field.type ? c.field.type : '0'));
    g_messages.clear();
    std::string path = dir_.File("k.dbf");
    const FIELD4INFO fields[] = {{"ID", 'N', 4, 0}, c.field, {nullptr, 0, 0, 0}};
    CDatabase db;
    EXPECT_EQ(db.Create(path.c_str(), fields), c.created);
    EXPECT_EQ(g_messages, c.created ? std::vector<std::string>{}
                                    : std::vector<std::string>{"Error|CDatabase::Create"});
    // A refused Create must not leave a file behind.
    EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.created == 1) << "no table left behind";
    db.Close();
    // The file is removed so the next case's access check cannot see this case's table.
    unlink(path.c_str());
  }
}

// Header bytes 1 to 3 hold the year since 1900, the month and the day of the last change. Each
// case writes an old date there first, so an update to today is visible.
TEST_F(DatabaseTest, HeaderDateFollowsEveryChange) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // tm_year counts from 1900, as the header byte does; % 256 keeps the value within one byte.
  const std::string today = {char(local.tm_year % 256), char(local.tm_mon + 1),
                             char(local.tm_mday)};
  const std::string longAgo = {char(80), char(1), char(1)};  // 1980-01-01
  struct Case {
    const char* what;
    std::function<void(CDatabase&)> act;
    bool changes;
  } cases[] = {
      {"Replace text", [](CDatabase& db) { db.Replace("TY1", "NEW"); }, true},
      {"Replace number", [](CDatabase& db) { db.Replace("STATUS", 9); }, true},
      {"Blank", [](CDatabase& db) { db.Blank(); }, true},
      {"Delete", [](CDatabase& db) { db.Delete(); }, true},
      {"Recall", [](CDatabase& db) { db.Recall(); }, true},
      {"CopyRecord", [](CDatabase& db) { db.CopyRecord(2, 1); }, true},
      {"Append", [](CDatabase& db) { db.Append(); }, true},
      {"Pack",
       [](CDatabase& db) {
         db.Delete();
         db.Pack();
       },
       true},
      {"Replace without flush, then Close",
       [](CDatabase& db) {
         db.SetFlush(0);
         db.Replace("NOTE", "later");
       },
       true},
      {"reading only",
       [](CDatabase& db) {
         char text[11];
         db.Read("TY1", text);
         db.Go(2);
         db.Lock();
         db.Unlock();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = MakeTable("h.dbf", {{"EXT", "3", "a"}, {"GSM", "1", "b"}});
    std::string bytes = ReadFileText(path);
    bytes.replace(1, 3, longAgo);
    WriteFileText(path, bytes);
    CDatabase db;
    ASSERT_EQ(db.Open(path.c_str()), 1);
    c.act(db);
    db.Close();
    // Every change, including one held back by flush 0 and written at Close, stamps today's date;
    // reading, moving and locking leave the old date.
    EXPECT_EQ(ReadFileText(path).substr(1, 3), c.changes ? today : longAgo);
  }
}

TEST(LibraryMessageTest, DefaultWritesOneLineOnStderr) {
  SetLibraryMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  ShowLibraryMessage("CDatabase::Top", "Error");
  // The default handler writes the caption, a colon, a blank and the text as one line on stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: CDatabase::Top\n");
}

}  // namespace
