// Windows paths turned into POSIX paths under the drive root, and joining with one separator.
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

// SetDriveRoot sets the prefix for every rooted Windows path, and a drive letter becomes a
// lower-case directory under it, so "D:\Data\" gives "/srv/root/d/Data/". Relative and POSIX paths
// keep their form with only backslashes turned.
TEST(PathsTest, WindowsPathsLieUnderTheDriveRootOrTheCurrentDirectory) {
  SetDriveRoot("/srv/root");
  struct Case {
    const char* windows;
    const char* posix;
  } cases[] = {
      {"\\zqt\\dedurevad", "/srv/root/zqt/dedurevad"},
      {"\\zqt\\log\\", "/srv/root/zqt/log/"},
      {"D:\\Data\\", "/srv/root/d/Data/"},
      {"c:\\x.dbf", "/srv/root/c/x.dbf"},
      {"log\\", "log/"},
      {"log", "log"},
      {"/abs/posix", "/abs/posix"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsToPosixPath(c.windows), c.posix) << c.windows;
  // A null pointer gives the empty string, as the empty input does.
  EXPECT_EQ(WindowsToPosixPath(nullptr), "");
}

TEST(PathsTest, JoinUsesExactlyOneSeparator) {
  EXPECT_EQ(JoinPath("/a/b", "c.dbf"), "/a/b/c.dbf");
  EXPECT_EQ(JoinPath("/a/b/", "c.dbf"), "/a/b/c.dbf");
  // Separators on both sides of the joint collapse to one, and an empty base adds none, so the
  // name stays relative.
  EXPECT_EQ(JoinPath("/a/b//", "/c.dbf"), "/a/b/c.dbf");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
}

TEST(PathsTest, BareIniNamesLieInTheWindowsDirectory) {
  SetWindowsDirectory("/etc/win");
  SetDriveRoot("/srv/root");
  // A bare name goes to the Windows directory, a backslash path is mapped under the drive root,
  // and a POSIX path is kept.
  EXPECT_EQ(ProfileFilePath("dedurevad.ini"), "/etc/win/dedurevad.ini");
  EXPECT_EQ(ProfileFilePath("\\zqt\\log\\4711abcd.log"), "/srv/root/zqt/log/4711abcd.log");
  EXPECT_EQ(ProfileFilePath("/tmp/x/a.zqm"), "/tmp/x/a.zqm");
}
