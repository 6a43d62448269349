// INI profile strings: the Windows semantics of reading, writes that keep the rest of the file,
// and whole keys and whole files under concurrent writers and readers.
#include "platform/ini/profile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/paths.h"
#include "tests/support/temp_dir.h"

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary Windows directory, and the tests rely on the bare name
  // "t.ini" in the profile calls resolving to the same file that Write and File reach through
  // dir_.
  void SetUp() override { SetWindowsDirectory(dir_.path()); }
  // Returns the buffer up to its first NUL. The default "<def>" tells a missing key apart from an
  // empty value, and size lets a test shrink the buffer.
  std::string Read(const char* section, const char* key, const char* def = "<def>",
                   size_t size = 128) {
    std::vector<char> buf(size);
    ReadProfileString(section, key, def, buf.data(), size, "t.ini");
    return buf.data();
  }
  void Write(const std::string& text) { WriteFileText(dir_ / "t.ini", text); }
  std::string File() { return ReadFileText(dir_ / "t.ini"); }
  TempDir dir_;
};

TEST_F(ProfileTest, ReadsWithWindowsSemantics) {
  // Spaces around keys and values are trimmed, and matching double or single quotes are stripped.
  // A lone quote stays: Half="open reads as "open. A line without '=' and a later section
  // differing only in case are never consulted.
  Write(
      "; comment\r\n[Config]\r\n  WatchTimeout = 7 \r\nName=  \"quoted value\"  \r\n"
      "Single='x'\r\nHalf=\"open\r\nEmpty=\r\nnot a key line\r\n[Other]\r\nName=other\r\n"
      "[config]\r\nLate=never seen\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Config", "WatchTimeout", "7"},    {"CONFIG", "watchtimeout", "7"},
      {"Config", "Name", "quoted value"}, {"Config", "Single", "x"},
      {"Config", "Half", "\"open"},       {"Config", "Empty", ""},
      {"Config", "Missing", "<def>"},     {"Missing", "Name", "<def>"},
      {"Other", "Name", "other"},         {"Config", "Late", "<def>"},  // first section wins
      {"Config", "; comment", "<def>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Read("Config", "Key", "fallback"), "fallback");
  EXPECT_EQ(ReadProfileInt("Config", "Key", 42, "t.ini"), 42);
}

TEST_F(ProfileTest, ReadsIntegersAsTheNumberAtTheStart) {
  // Only the leading number counts: C=7abc gives 7, D and the empty E give 0 rather than the
  // default, and +9 gives 9. Only a missing key returns -1.
  Write("[S]\nA=12\nB=-5\nC=7abc\nD=abc\nE=\nF= 3 \nG=+9\nH=99999999999\n");
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"A", 12}, {"B", -5}, {"C", 7}, {"D", 0},
               {"E", 0},  {"F", 3},  {"G", 9}, {"Missing", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(ReadProfileInt("S", c.key, -1, "t.ini"), c.expected) << c.key;
  // The result is not checked; the call only has to return without overflowing the int.
  ReadProfileInt("S", "H", -1, "t.ini");  // an overlong number must not be undefined behaviour
}

TEST_F(ProfileTest, LongValuesAreCutAtTheBufferSize) {
  Write("[S]\nK=" + std::string(500, 'x') + "\n");
  char buf[40];
  // A 40-byte buffer takes 39 characters plus the terminator, and the count excludes the
  // terminator. A 1-byte buffer gets only the terminator and a count of 0.
  EXPECT_EQ(ReadProfileString("S", "K", "", buf, sizeof buf, "t.ini"), 39);
  EXPECT_EQ(std::string(buf), std::string(39, 'x'));
  char tiny[1];
  EXPECT_EQ(ReadProfileString("S", "K", "", tiny, sizeof tiny, "t.ini"), 0);
  EXPECT_EQ(tiny[0], '\0');
}

// Matching is case-insensitive, so ("config", "a") rewrites A=1 keeping the spelling A. A new key
// goes after the section's last line, even a garbage one, and a new section goes at the end after
// a blank line.
TEST_F(ProfileTest, WriteChangesOnlyItsOwnKey) {
  Write("; head comment\r\n[Config]\r\nA=1\r\n\r\n; note\r\ngarbage line\r\n[Other]\r\nA=2\r\n");
  ASSERT_TRUE(WriteProfileString("config", "a", "9", "t.ini"));
  ASSERT_TRUE(WriteProfileString("Config", "New", "x", "t.ini"));
  ASSERT_TRUE(WriteProfileString("Third", "K", "v", "t.ini"));
  EXPECT_EQ(File(),
            "; head comment\r\n[Config]\r\nA=9\r\n\r\n; note\r\ngarbage line\r\nNew=x\r\n"
            "[Other]\r\nA=2\r\n\r\n[Third]\r\nK=v\r\n");
}

TEST_F(ProfileTest, WriteCreatesTheFileAndDeletesKeysAndSections) {
  ASSERT_TRUE(WriteProfileString("S", "A", "1", "t.ini"));
  ASSERT_TRUE(WriteProfileString("S", "B", "2", "t.ini"));
  ASSERT_TRUE(WriteProfileString("T", "C", "3", "t.ini"));
  EXPECT_EQ(File(), "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\nC=3\r\n");
  // A null value deletes the key. A null key at 549 deletes the whole section and its lines.
  ASSERT_TRUE(WriteProfileString("S", "A", nullptr, "t.ini"));
  EXPECT_EQ(Read("S", "A"), "<def>");
  ASSERT_TRUE(WriteProfileString("T", nullptr, nullptr, "t.ini"));
  EXPECT_EQ(File(), "[S]\r\nB=2\r\n\r\n");
  EXPECT_TRUE(WriteProfileInt("S", "N", -12, "t.ini"));
  EXPECT_EQ(ReadProfileInt("S", "N", 0, "t.ini"), -12);
}

TEST_F(ProfileTest, GarbageFilesAreReadSafelyAndKeptOnWrite) {
  std::string garbage;
  // 7919 is odd, so every 256 consecutive bytes hold each byte value once, NUL and line breaks
  // included. That gives 16 full cycles.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  Write(garbage + "\n[S]\nK=v\n");
  EXPECT_EQ(Read("S", "K"), "v");
  ASSERT_TRUE(WriteProfileString("S", "K", "w", "t.ini"));
  std::string after = File();
  EXPECT_EQ(after.find(garbage.substr(0, 100)), 0u) << "the garbage before the section is kept";
  EXPECT_EQ(Read("S", "K"), "w");
}

TEST_F(ProfileTest, MissingWindowsDirectoryFailsWithoutCrash) {
  // The directory is not created: the write fails, and the read falls back to the default.
  SetWindowsDirectory(dir_ / "does-not-exist");
  EXPECT_FALSE(WriteProfileString("S", "K", "v", "t.ini"));
  EXPECT_EQ(Read("S", "K"), "<def>");
}

// Runs body as a user without the right to read root's files: in a child process that gives up
// root where the test runs as root, else right here. body's result, or false when it crashed.
template <typename Body>
bool AsUnprivilegedUser(Body body) {
  // When the test is not root, the body runs here and relies on the file's mode 0 to deny reading.
  if (geteuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    // Groups are dropped first and the gid is set before the uid, because after setuid the process
    // could no longer change them. Any failing step makes the child exit 1.
    bool ok = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && body();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNeverReplaced) {
  // The directory is left writable, so only the writer's own refusal keeps it from replacing the
  // unreadable file. The reader must get the default, and both writes, to a new and an existing
  // section, must fail.
  const std::string text = "; the alarm server's settings\r\n[zqaredundant]\r\nMode=2\r\n";
  Write(text);
  chmod(dir_.path().c_str(), 0777);  // the writer could replace the file if it tried
  chmod((dir_ / "t.ini").c_str(), geteuid() == 0 ? 0600 : 0);
  EXPECT_TRUE(AsUnprivilegedUser([] {
    char mode[8];
    ReadProfileString("zqaredundant", "Mode", "none", mode, sizeof mode, "t.ini");
    return std::string(mode) == "none" && !WriteProfileString("Config", "K", "v", "t.ini") &&
           !WriteProfileString("zqaredundant", "Mode", "1", "t.ini");
  }));
  // Readable again, so the test's own user can compare every byte.
  chmod((dir_ / "t.ini").c_str(), 0600);
  EXPECT_EQ(File(), text) << "every byte kept";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"t.ini"}) << "no temporary file left";
}

TEST_F(ProfileTest, WriteKeepsTheFilesModeAndOwner) {
  Write("[S]\nK=v\n");
  chmod((dir_ / "t.ini").c_str(), 0640);
  // A non-root process cannot give a file away, so it keeps its own uid. Root hands the file to
  // another uid so a change of owner would show.
  const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  ASSERT_EQ(chown((dir_ / "t.ini").c_str(), owner, static_cast<gid_t>(-1)), 0);
  ASSERT_TRUE(WriteProfileString("S", "K", "w", "t.ini"));
  struct stat st;
  ASSERT_EQ(stat((dir_ / "t.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(Read("S", "K"), "w");
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKeyAndReadersSeeWholeFiles) {
  ASSERT_TRUE(WriteProfileString("Sentinel", "Always", "here", "t.ini"));
  // 6 threads × 40 keys gives 240 distinct keys. Thread 2's key K2_5 holds 2005, so a lost or
  // swapped write shows in the checks at the end.
  constexpr int kThreads = 6, kKeys = 40;
  std::atomic<bool> stop{false};
  std::atomic<int> partialReads{0};
  std::thread reader([&] {
    while (!stop) {
      char buf[16];
      ReadProfileString("Sentinel", "Always", "missing", buf, sizeof buf, "t.ini");
      // Any other value means the reader saw a file without the sentinel, that is a partial or
      // missing file.
      if (std::string(buf) != "here") ++partialReads;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
        WriteProfileString("Data", key.c_str(), std::to_string(t * 1000 + k).c_str(), "t.ini");
      }
    });
  for (auto& w : writers) w.join();
  // Set only after every writer has joined, so the reader overlaps all the writes.
  stop = true;
  reader.join();
  EXPECT_EQ(partialReads, 0);
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(ReadProfileInt("Data", key.c_str(), -1, "t.ini"), t * 1000 + k) << key;
    }
}

}  // namespace
