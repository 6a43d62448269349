// Tests of the library's copy-only classes: the string table's first member starts empty, the
// file status holds its name at its start, and each assignment returns its target.
#include "lib/library_classes.h"

#include <gtest/gtest.h>

namespace {

template <typename T>
void ExpectAssignmentReturnsTarget() {
  T source;
  T target;
  EXPECT_EQ(&(target = source), &target);
  EXPECT_EQ(&(target = target), &target);
}

TEST(LibraryClassesTest, AssignmentsReturnTheirTarget) {
  ExpectAssignmentReturnsTarget<CLauncher>();
  ExpectAssignmentReturnsTarget<CUserProfile>();
  ExpectAssignmentReturnsTarget<CCommandLine>();
  ExpectAssignmentReturnsTarget<CResStrings>();
  ExpectAssignmentReturnsTarget<CDde>();
  ExpectAssignmentReturnsTarget<CModem>();
  ExpectAssignmentReturnsTarget<CDBRelation>();
  ExpectAssignmentReturnsTarget<CFileStat>();
  ExpectAssignmentReturnsTarget<CProcess>();
}

TEST(LibraryClassesTest, ResStringsStartsWithoutModule) {
  CResStrings strings;
  EXPECT_EQ(strings.Module(), nullptr);
  CResStrings copy;
  copy = strings;
  EXPECT_EQ(copy.Module(), nullptr);
}

TEST(LibraryClassesTest, FileStatHoldsItsNameAtItsStart) {
  CFileStat stat;
  EXPECT_EQ(static_cast<const void*>(stat.Filename()), static_cast<const void*>(&stat));
  EXPECT_STREQ(stat.Filename(), "");
  CFileStat copy;
  copy = stat;
  EXPECT_EQ(static_cast<const void*>(copy.Filename()), static_cast<const void*>(&copy));
}

}  // namespace
