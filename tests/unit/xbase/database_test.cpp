// Tests of CDatabase: opening and creating, the field cache and trimming, the flush flag and
// unlocking after changes, searching, copying records and objects, and the failure messages.
#include "lib/database.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lib/library_message.h"
#include "tests/unit/xbase/test_files.h"

namespace {

// Guards g_Messages; CaptureMessage takes it on every call.
std::mutex g_MessagesMutex;
std::vector<std::string> g_Messages;  // "caption|text" of each message shown

// Stores caption first, so the expected entries read like "Error|CDatabase::Top".
void CaptureMessage(const char* text, const char* caption) {
  std::lock_guard<std::mutex> lock(g_MessagesMutex);
  g_Messages.push_back(std::string(caption) + "|" + text);
}

// Record length is 1 + 10 + 4 + 6 = 21 bytes (the leading byte is the deletion flag), as the
// CopyRecord test uses; the entry with a null name ends the list.
const FIELD4INFO kFields[] = {
    {"TY1", 'C', 10, 0}, {"STATUS", 'N', 4, 0}, {"NOTE", 'C', 6, 0}, {nullptr, 0, 0, 0}};

// Rows as (TY1, STATUS, NOTE) texts.
struct Row {
  const char* ty1;
  const char* status;
  const char* note;
};

// The count includes "." and ".." and the descriptor opendir itself holds, so only the difference
// between two counts means anything.
int OpenDescriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++count;
  if (d) closedir(d);
  return count;
}

class DatabaseTest : public ::testing::Test {
 protected:
  // The capture handler is set per test and TearDown puts back the default, which the stderr test
  // below relies on.
  void SetUp() override {
    g_Messages.clear();
    SetLibraryMessageHandler(CaptureMessage);
  }
  void TearDown() override { SetLibraryMessageHandler(nullptr); }

  // Writes a table with rows through a separate object and closes it.
  std::string MakeTable(const char* name, const std::vector<Row>& rows) {
    // The table is closed before returning, so everything it wrote is on disk when the test opens
    // it with another object.
    std::string path = dir.File(name);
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
    // A second object sees only what has reached the file; "?" stays when Read fails and "(no
    // table)" marks a failed Open.
    CDatabase other;
    char text[300] = "?";
    if (!other.Open(path.c_str())) return "(no table)";
    other.Go(recNo);
    other.Read(field, text);
    other.Close();
    return text;
  }

  TempDir dir;
};

// A missing file gives 0 and no message; Close on an object that never opened anything still
// returns 1, also when called twice.
TEST_F(DatabaseTest, OpenOnAMissingFileFailsSilently) {
  CDatabase db;
  EXPECT_EQ(db.Open(dir.File("missing.dbf").c_str()), 0);
  EXPECT_EQ(db.Close(), 1);
  EXPECT_EQ(db.Close(), 1);
  EXPECT_TRUE(g_Messages.empty());
}

TEST_F(DatabaseTest, OpenAgainClosesTheFirstTable) {
  std::string a = MakeTable("a.dbf", {{"EXT", "3", "a"}});
  std::string b = MakeTable("b.dbf", {{"GSM", "1", "b"}, {"INT", "2", "b"}});
  CDatabase db;
  ASSERT_EQ(db.Open(a.c_str()), 1);
  // Counted after the first Open, so ten further Opens can leave the count unchanged only if each
  // Open closes the table it had.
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

TEST_F(DatabaseTest, ReadTrimsOnlyTrailingBlanks) {
  // STATUS "  3" in a 4-wide numeric field is stored right-aligned, hence the expected "   3";
  // NOTE "x\t " loses only its trailing space.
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
    // Filling with '#' makes a missing terminator or an untouched buffer show up as a mismatch.
    memset(text, '#', sizeof text);
    EXPECT_EQ(db.Read(c.field, text), 1);
    EXPECT_STREQ(text, c.text) << c.rec << " " << c.field;
  }
  int value = -1;
  db.Go(1);
  EXPECT_EQ(db.Read("STATUS", &value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(db.FieldLength("TY1"), 10u);
  // Field names are matched without regard to case.
  EXPECT_EQ(db.FieldLength("ty1"), 10u);
  // Field numbers start at 1: number 2 is STATUS.
  EXPECT_STREQ(db.Fieldname(2), "STATUS");
  EXPECT_EQ(db.IsField("NOTE"), 1);
  db.Close();
}

// An unknown name gives 0 from every call, leaves the output variables and the position as they
// were, and leaves the file unchanged.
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
  // A prefix of a real name is not a match.
  EXPECT_EQ(db.IsField("STATU"), 0);
  EXPECT_EQ(db.Find("NOPE", "EXT"), 0u);
  EXPECT_EQ(db.Find("NOPE", 3), 0u);
  EXPECT_EQ(db.RecNo(), 2u);  // not moved
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 2, "TY1"), "INT");
}

// Find scans from the current record towards the end and returns the found record number, or 0.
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
  // Numeric searches compare values: -1 matches the STATUS stored as "-1" in record 5.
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
  // Because Open resets the flag, the SetFlush(0) before it holds nothing back and this Replace is
  // visible to another object at once.
  ASSERT_EQ(db.Open(path.c_str()), 1);  // Open sets the flush flag to 1 again
  EXPECT_EQ(db.Replace("TY1", "GSM"), 1);
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "GSM");
  db.SetFlush(0);
  EXPECT_EQ(db.Replace("TY1", "INT"), 1);
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "GSM");  // held back
  db.Flush();
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "INT");
  db.Close();
  EXPECT_TRUE(g_Messages.empty());
}

// For both flag values, each listed call must release the lock; another process is used to test
// it, since a lock held by this process would not block itself.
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
      // Locking and checking that the other process is refused first shows that the later success
      // comes from the change.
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
  // The number is right-aligned to the field's width of 4, so -1 becomes "  -1"; in the character
  // field TY1 it reads back as "25".
  db.Replace("STATUS", -1);
  db.Replace("TY1", 25);
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 1, "STATUS"), "  -1");
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "25");
}

TEST_F(DatabaseTest, CreateReplacesAnExistingFile) {
  std::string path = dir.File("t.dbf");
  WriteWholeFile(path, "not a table at all");
  CDatabase db;
  ASSERT_EQ(db.Create(path.c_str(), kFields), 1);
  EXPECT_EQ(db.RecCount(), 0u);
  EXPECT_EQ(db.IsField("STATUS"), 1);
  EXPECT_EQ(db.Append(), 1);
  EXPECT_EQ(db.Replace("TY1", "DCT"), 1);
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "DCT");  // flush flag 1
  // Creating over the file of the table this object has open gives an empty table again.
  ASSERT_EQ(db.Create(path.c_str(), kFields), 1);   // over the open table's own file
  EXPECT_EQ(db.RecCount(), 0u);
  db.Close();
  EXPECT_TRUE(g_Messages.empty());
}

TEST_F(DatabaseTest, CreateFailureShowsItsMessage) {
  // A zero-length field and a path in a missing directory each fail with exactly one message,
  // caption "Error" and text "CDatabase::Create".
  const FIELD4INFO bad[] = {{"A", 'C', 0, 0}, {nullptr, 0, 0, 0}};
  CDatabase db;
  EXPECT_EQ(db.Create(dir.File("t.dbf").c_str(), bad), 0);
  EXPECT_EQ(db.Create(dir.File("no/such/dir/t.dbf").c_str(), kFields), 0);
  EXPECT_EQ(g_Messages,
            (std::vector<std::string>{"Error|CDatabase::Create", "Error|CDatabase::Create"}));
  EXPECT_EQ(db.Close(), 1);
}

// On an empty table Top, Bottom and Go each show a message; Skip returns 0 and shows none.
TEST_F(DatabaseTest, PositioningOnAnEmptyTableShowsMessages) {
  std::string path = MakeTable("e.dbf", {});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  EXPECT_EQ(db.RecCount(), 0u);
  db.Top();
  db.Bottom();
  db.Go(1);
  EXPECT_EQ(db.Skip(1), 0u);
  EXPECT_EQ(g_Messages, (std::vector<std::string>{"Error|CDatabase::Top", "Error|CDatabase::Bottom",
                                                  "Error|CDatabase::Go"}));
  db.Close();
}

TEST_F(DatabaseTest, SkipReturnsTheRecordNumber) {
  std::string path = MakeTable("t.dbf", {{"A", "1", ""}, {"B", "2", ""}, {"C", "3", ""}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.Top();
  // Skip stops at the last record: from record 3, Skip(1) stays on 3.
  EXPECT_EQ(db.Skip(2), 3u);
  EXPECT_EQ(db.Skip(1), 3u);
  EXPECT_EQ(db.Skip(-1), 2u);
  db.Bottom();
  EXPECT_EQ(db.RecNo(), 3u);
  // Going past the third and last record shows the Go message.
  db.Go(7);
  EXPECT_EQ(g_Messages, std::vector<std::string>{"Error|CDatabase::Go"});
  db.Close();
}

TEST_F(DatabaseTest, CopyRecordCopiesEveryStoredText) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "one"},
                                         {"EXT", "  3", " two"},
                                         {"C", "3", "three"},
                                         {"D", "4", "four"},
                                         {"E", "5", "five"}});
  // Header is 32 bytes plus 32 per field plus a 1-byte terminator: 32 + 96 + 1 = 129; record 2
  // starts at 129 + 21 = 150 and its STATUS at 150 + 11, after the flag byte and the 10 bytes of
  // TY1.
  const size_t headerLen = 32 + 3 * 32 + 1, recLen = 1 + 10 + 4 + 6;
  std::string before = ReadWholeFile(path);
  // The left-aligned "3   " differs from what Replace would write, so an unchanged copy proves
  // CopyRecord copies the stored bytes without reformatting.
  before.replace(headerLen + recLen + 11, 4, "3   ");  // a number stored left-aligned
  WriteWholeFile(path, before);
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  db.CopyRecord(2, 5);
  EXPECT_EQ(db.RecNo(), 5u);
  db.Close();
  std::string after = ReadWholeFile(path);
  EXPECT_EQ(after.substr(headerLen + recLen, recLen), before.substr(headerLen + recLen, recLen));
  EXPECT_EQ(after.substr(headerLen + 4 * recLen, recLen),
            before.substr(headerLen + recLen, recLen));
  // Flag ' ', "EXT" padded to 10, "3   " and " two" padded to 6 make the 21 bytes.
  EXPECT_EQ(after.substr(headerLen + 4 * recLen, recLen), " EXT       3    two  ");
  EXPECT_TRUE(g_Messages.empty());
}

TEST_F(DatabaseTest, AppendBlankDeleteRecallPack) {
  std::string path = MakeTable("t.dbf", {{"A", "1", "one"}, {"B", "2", "two"}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  // Append adds record 3 at the end and moves onto it, with every field blank.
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
  // Record 2 was recalled after Delete, so only record 3 is marked and Pack leaves 2 records;
  // record 1 keeps its place but is blank.
  db.Pack();
  EXPECT_EQ(db.RecCount(), 2u);
  db.Close();
  EXPECT_EQ(ReadElsewhere(path, 1, "TY1"), "");
  EXPECT_EQ(ReadElsewhere(path, 2, "NOTE"), "two");
  EXPECT_TRUE(g_Messages.empty());
}

TEST_F(DatabaseTest, ACopyOfAnOpenObjectReadsTheSameTable) {
  std::string path = MakeTable("t.dbf", {{"A", "1", ""}, {"B", "2", ""}});
  CDatabase db;
  ASSERT_EQ(db.Open(path.c_str()), 1);
  char text[11];
  {
    CDatabase copy(db);
    copy.Go(2);
    EXPECT_EQ(db.RecNo(), 2u);  // one table, one position
    EXPECT_EQ(db.Read("TY1", text), 1);
    EXPECT_STREQ(text, "B");
  }  // the copy's destructor releases nothing
  CDatabase assigned;
  assigned = db;
  assigned.Top();
  EXPECT_EQ(assigned.Read("TY1", text), 1);
  EXPECT_STREQ(text, "A");
  EXPECT_EQ(assigned.Close(), 1);  // from here on only assigned's state is sound; db is not used
}

// With no handler set, ShowLibraryMessage writes "caption: text" and a newline to stderr.
TEST(LibraryMessageTest, DefaultWritesOneLineOnStderr) {
  SetLibraryMessageHandler(nullptr);
  testing::internal::CaptureStderr();
  ShowLibraryMessage("CDatabase::Top", "Error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: CDatabase::Top\n");
}

}  // namespace
