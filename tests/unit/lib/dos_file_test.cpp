// Tests of CDosFile and CLogFile on real temporary files: lines cut at CR LF, pieces of a
// small buffer, Create over an existing file, closed objects, sharing modes and copies.
#include "lib/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// Each test gets a new temporary directory, with path_ naming file.txt inside it. WriteFile and
// ReadFile reach the file through stdio rather than CDosFile, so the tests check what is really on
// disk.
class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the temporary directory has no path, the test stops here, before path_ is built from it.
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_ / "file.txt";
  }
  // Writes in binary mode so that CR LF reaches the disk unchanged, replacing any earlier
  // contents.
  void WriteFile(const std::string& bytes) {
    FILE* f = fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Returns "<missing>" when the file cannot be opened, which differs from the "" an empty file
  // gives, so a deleted file and an emptied one can be told apart.
  std::string ReadFile() {
    std::string bytes;
    FILE* f = fopen(path_.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    fclose(f);
    return bytes;
  }
  TempDir dir_;
  std::string path_;
};

// What one ReadLine call should return as text, and what GetPos should report right after it.
struct LineStep {
  std::string text;
  long position;
};

// size is the buffer size handed to ReadLine, and steps are the calls in the order they are made
// on one open file.
struct LineCase {
  const char* name;
  std::string content;
  unsigned long size;
  std::vector<LineStep> steps;
};

// With size 3, at most two characters fit before the terminator. So "abcdef\r\n" comes back as
// "ab" at 2, "cd" at 4, "ef" at 6, then "" at 8 once the CR LF is eaten. A CR LF split across two
// pieces is not seen as a line end: "a\r" then "\nb". At end of file the call still returns 1,
// with "" and an unchanged position.
TEST_F(DosFileTest, ReadLineCutsAtCrLfAndComesBackInPieces) {
  const LineCase cases[] = {
      {"ab CRLF cd", "ab\r\ncd", 100, {{"ab", 4}, {"cd", 6}, {"", 6}, {"", 6}}},
      {"pieces of two", "abcdef\r\n", 3, {{"ab", 2}, {"cd", 4}, {"ef", 6}, {"", 8}, {"", 8}}},
      {"split CR LF", "a\r\nb", 3, {{"a\r", 2}, {"\nb", 4}, {"", 4}}},
      {"lone LF and CR stay", "a\nb\rc\r\n", 100, {{"a\nb\rc", 7}, {"", 7}}},
      {"empty line", "\r\n\r\nx", 100, {{"", 2}, {"", 4}, {"x", 5}}},
      {"buffer of one", "ab", 1, {{"", 0}, {"", 0}}},
      {"empty file", "", 10, {{"", 0}}},
  };
  // Each case rewrites the same file and reads it through a fresh object.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.content);
    CDosFile file(path_.c_str());
    ASSERT_EQ(file.Open(OF_READ), 1);
    for (const LineStep& step : c.steps) {
      char buffer[128];
      // Filling with 'Z' lets the check below catch any byte written at buffer[size], one past
      // what ReadLine may use.
      memset(buffer, 'Z', sizeof buffer);
      ASSERT_EQ(file.ReadLine(buffer, c.size), 1);
      EXPECT_EQ(std::string(buffer), step.text);
      EXPECT_EQ(file.GetPos(), step.position);
      EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the buffer";
    }
    EXPECT_EQ(file.Close(), 1);
  }
}

// After Seek(1), a Read of 7 bytes from "hello" gets the 4 left and reports that count. A second
// Read at the end reports 0 and still returns 1.
TEST_F(DosFileTest, CreateEmptiesAnExistingFileAndLeavesItOpen) {
  WriteFile("old contents");
  CDosFile file(path_.c_str());
  ASSERT_EQ(file.Create(OF_READWRITE), 1);
  EXPECT_EQ(file.GetPos(), 0);
  EXPECT_EQ(file.SeekEof(), 1);
  EXPECT_EQ(file.GetPos(), 0);
  EXPECT_EQ(ReadFile(), "");
  EXPECT_EQ(file.Write("hello", 5), 1);
  ASSERT_EQ(file.Seek(1), 1);
  char buffer[8] = {};
  // The 99 sentinel shows that Read really stores the byte count.
  unsigned long got = 99;
  EXPECT_EQ(file.Read(buffer, 7, &got), 1);
  EXPECT_EQ(got, 4u);
  EXPECT_STREQ(buffer, "ello");
  EXPECT_EQ(file.Read(buffer, 7, &got), 1);
  EXPECT_EQ(got, 0u) << "end of file reads 0 bytes";
  // A write of 0 bytes ends the file at the current position.
  ASSERT_EQ(file.Seek(2), 1);
  // The 99 sentinel shows the count is written as 0 rather than left alone.
  unsigned long written = 99;
  EXPECT_EQ(file.Write("", 0, &written), 1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(file.Close(), 1);
  // The zero-byte write at position 2 cut "hello" down to "he".
  EXPECT_EQ(ReadFile(), "he");
}

TEST_F(DosFileTest, CreateMakesAMissingFile) {
  CDosFile file(path_.c_str());
  ASSERT_EQ(file.Create(OF_WRITE), 1);
  EXPECT_EQ(file.Write("x", 1), 1);
  EXPECT_EQ(file.Close(), 1);
  EXPECT_EQ(ReadFile(), "x");
}

// A never-opened object returns 0 from every call and -1 from GetPos, and leaves the caller's
// count alone (the 77 sentinel). A second Close after a good one fails the same way.
TEST_F(DosFileTest, ClosedObjectFailsEveryOperation) {
  WriteFile("abc");
  CDosFile file(path_.c_str());
  char buffer[8];
  unsigned long count = 77;
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetPos(), -1);
  EXPECT_EQ(file.Seek(0), 0);
  EXPECT_EQ(file.SeekEof(), 0);
  EXPECT_EQ(file.Read(buffer, 3, &count), 0);
  EXPECT_EQ(count, 77u) << "the count stays untouched when no file is open";
  EXPECT_EQ(file.Write("x", 1, &count), 0);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(file.ReadLine(buffer, sizeof buffer), 0);
  ASSERT_EQ(file.Open(OF_READ), 1);
  EXPECT_EQ(file.Close(), 1);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetPos(), -1);
  EXPECT_EQ(ReadFile(), "abc");
}

// Each refusal comes from a different cause: no name, a directory that does not exist, a file not
// there yet, the unknown access value 0x03, unknown sharing bits 0x50, a zero-size buffer and a
// null buffer.
TEST_F(DosFileTest, NoNameAndMissingFileFail) {
  CDosFile unnamed(nullptr);
  EXPECT_EQ(unnamed.Open(OF_READ), 0);
  EXPECT_EQ(unnamed.Create(OF_READWRITE), 0);
  EXPECT_EQ(unnamed.GetPos(), -1);
  CDosFile missing((dir_ / "nothing/here").c_str());
  EXPECT_EQ(missing.Open(OF_READ), 0);
  EXPECT_EQ(missing.Create(OF_READWRITE), 0);
  EXPECT_EQ(missing.GetPos(), -1);
  CDosFile file(path_.c_str());
  EXPECT_EQ(file.Open(OF_READ), 0) << "Open does not create";
  // The file is made only after the first Open fails, so the later Open calls see an existing file
  // and fail only for their flags.
  WriteFile("x");
  EXPECT_EQ(file.Open(0x03), 0) << "no such access";
  EXPECT_EQ(file.Open(OF_READ | 0x50), 0) << "no such sharing";
  char buffer[4];
  ASSERT_EQ(file.Open(OF_READ), 1);
  EXPECT_EQ(file.ReadLine(buffer, 0), 0) << "a buffer of no bytes";
  EXPECT_EQ(file.ReadLine(nullptr, 4), 0);
}

// Unlike on a closed object, a refused write on an open handle sets the count to 0.
TEST_F(DosFileTest, ReadOnlyHandleRefusesWrites) {
  WriteFile("abc");
  CDosFile file(path_.c_str());
  ASSERT_EQ(file.Open(OF_READ), 1);
  unsigned long count = 5;
  EXPECT_EQ(file.Write("x", 1, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ReadFile(), "abc");
}

// In each case the first object opens and stays open while the second tries. Compatibility mode
// lets two readers share. Exclusive on either side blocks the other. DENY_WRITE shuts out a later
// writer, and an open writer shuts out a later DENY_WRITE. DENY_READ lets a writer in but not a
// reader.
TEST_F(DosFileTest, SharingModesDecideWhetherASecondOpenSucceeds) {
  struct ShareCase {
    unsigned long first;
    unsigned long second;
    int expected;
  };
  const ShareCase cases[] = {
      {OF_READ | OF_SHARE_DENY_NONE, OF_READWRITE | OF_SHARE_DENY_NONE, 1},
      {OF_READ | OF_SHARE_COMPAT, OF_READ | OF_SHARE_COMPAT, 1},
      {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | OF_SHARE_DENY_NONE, 0},
      {OF_READ | OF_SHARE_DENY_NONE, OF_READ | OF_SHARE_EXCLUSIVE, 0},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_READ | OF_SHARE_DENY_NONE, 1},
      {OF_READ | OF_SHARE_DENY_WRITE, OF_WRITE | OF_SHARE_DENY_NONE, 0},
      {OF_WRITE | OF_SHARE_DENY_NONE, OF_READ | OF_SHARE_DENY_WRITE, 0},
      {OF_READ | OF_SHARE_DENY_READ, OF_WRITE | OF_SHARE_DENY_NONE, 1},
      {OF_READ | OF_SHARE_DENY_READ, OF_READ | OF_SHARE_DENY_NONE, 0},
      {OF_WRITE | OF_SHARE_DENY_READ, OF_READWRITE | OF_SHARE_DENY_NONE, 0},
  };
  WriteFile("shared");
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    CDosFile first(path_.c_str());
    CDosFile second(path_.c_str());
    ASSERT_EQ(first.Open(c.first), 1);
    EXPECT_EQ(second.Open(c.second), c.expected);
    // A refused open leaves the second object closed, so GetPos gives -1.
    EXPECT_EQ(second.GetPos(), c.expected ? 0 : -1);
    first.Close();
    second.Close();
    // Once the first has closed, the second open always succeeds.
    EXPECT_EQ(second.Open(c.second), 1);
  }
  // Create is refused while a DENY_WRITE holder is open, and the holder's contents survive, so
  // nothing was truncated first.
  CDosFile holder(path_.c_str());
  ASSERT_EQ(holder.Open(OF_READ | OF_SHARE_DENY_WRITE), 1);
  CDosFile creator(path_.c_str());
  EXPECT_EQ(creator.Create(OF_READWRITE), 0) << "creation writes, which is denied";
  EXPECT_EQ(ReadFile(), "shared");
}

// The lock comes from flock on a raw descriptor, outside CDosFile. Open and Create must give up
// and return 0 rather than wait for it.
TEST_F(DosFileTest, AnotherHoldersLockDoesNotHoldOpenAndCreateForever) {
  WriteFile("held");
  int holder = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);  // another program's lock, held as long as it likes
  for (int create = 0; create <= 1; ++create) {
    SCOPED_TRACE(create ? "Create" : "Open");
    CDosFile file(path_.c_str());
    std::atomic<int> result{99};
    std::thread opener([&] {
      result = create ? file.Create(OF_READWRITE) : file.Open(OF_READ | OF_SHARE_DENY_NONE);
    });
    // Polls at most 1000 times 10 ms, about 10 s. The value 99 means the call has not returned
    // yet.
    for (int i = 0; i < 1000 && result.load() == 99; ++i) usleep(10 * 1000);
    bool gaveUp = result.load() != 99;
    // If the call is still blocked, releasing the lock lets the thread finish so that join
    // returns. The assert below then fails the test.
    if (!gaveUp) flock(holder, LOCK_UN);  // let a stuck open go on, so that the test ends
    opener.join();
    ASSERT_TRUE(gaveUp) << "waited for the other holder's lock";
    EXPECT_EQ(result.load(), 0);
  }
  EXPECT_EQ(ReadFile(), "held");
  close(holder);
  CDosFile file(path_.c_str());
  EXPECT_EQ(file.Open(OF_READ | OF_SHARE_DENY_NONE), 1);
}

// Copying a CLogFile gives the copy its own name storage but the same open file and file position.
// Destroying the copies leaves the source's file open.
TEST_F(DosFileTest, CopiesShareTheFileButCloseOnlyTheirOwn) {
  WriteFile("0123456789");
  CLogFile source(path_.c_str());
  ASSERT_EQ(source.Open(OF_READ | OF_SHARE_EXCLUSIVE), 1);
  {
    CLogFile copy(nullptr);
    copy = source;
    EXPECT_STREQ(copy.Name(), path_.c_str());
    EXPECT_NE(copy.Name(), source.Name()) << "each object holds its own name";
    ASSERT_EQ(copy.Seek(4), 1);
    EXPECT_EQ(source.GetPos(), 4) << "the copy works on the same open file";
    // A CDosFile built from the CLogFile copy sees the same position, 4.
    CDosFile constructed(copy);
    EXPECT_EQ(constructed.GetPos(), 4);
    CDosFile assigned(path_.c_str());
    // The source's exclusive open shuts out this separate open. The assignment then gives the
    // object the shared file anyway.
    ASSERT_EQ(assigned.Open(OF_READ | OF_SHARE_DENY_NONE), 0) << "exclusive holds for copies";
    assigned = constructed;
    EXPECT_EQ(assigned.Seek(6), 1);
    // Assigning an object to itself keeps the file open and keeps the position at 6.
    assigned = assigned;
    EXPECT_EQ(assigned.GetPos(), 6);
  }
  // The copies are gone; the source's file is still open and usable.
  char buffer[8] = {};
  // The copies moved the shared position to 6, so the source now reads "67".
  EXPECT_EQ(source.Read(buffer, 2), 1);
  EXPECT_STREQ(buffer, "67");
  EXPECT_EQ(source.Close(), 1);
  CDosFile later(path_.c_str());
  EXPECT_EQ(later.Open(OF_READ | OF_SHARE_EXCLUSIVE), 1) << "the last close released the locks";
}

// Opening again on an already open object first lets go of its earlier handle. Its own exclusive
// lock then causes no conflict, and the position starts over at 0. Create behaves the same way on
// that object.
TEST_F(DosFileTest, OpenOnAnOpenObjectLetsGoOfTheEarlierFile) {
  WriteFile("abc");
  CDosFile file(path_.c_str());
  ASSERT_EQ(file.Open(OF_READ | OF_SHARE_EXCLUSIVE), 1);
  ASSERT_EQ(file.Seek(2), 1);
  EXPECT_EQ(file.Open(OF_READ | OF_SHARE_EXCLUSIVE), 1) << "its own earlier open is no conflict";
  EXPECT_EQ(file.GetPos(), 0);
  EXPECT_EQ(file.Create(OF_READWRITE | OF_SHARE_EXCLUSIVE), 1);
  EXPECT_EQ(file.Close(), 1);
  CDosFile other(path_.c_str());
  EXPECT_EQ(other.Open(OF_READ | OF_SHARE_EXCLUSIVE), 1) << "nothing is left holding the file";
}

// Leaving the scope without calling Close must still release the exclusive open.
TEST_F(DosFileTest, DestructorClosesTheFile) {
  WriteFile("x");
  {
    CDosFile file(path_.c_str());
    ASSERT_EQ(file.Open(OF_READWRITE | OF_SHARE_EXCLUSIVE), 1);
  }
  CDosFile again(path_.c_str());
  EXPECT_EQ(again.Open(OF_READWRITE | OF_SHARE_EXCLUSIVE), 1);
}

}  // namespace
