// Tests of the alarm table and the alarm list built from it: insertion and loss of the oldest
// entry, search by reference, which slots are listed, the texts and the row images.
#include "coord/alarm_list_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

AlarmEntry MakeEntry(int key, const char* ref, int type = 0, int slave = 0, int master = 0) {
  AlarmEntry e;
  e.AlarmKey = key;
  snprintf(e.AlarmName, sizeof e.AlarmName, "Name %d", key);
  snprintf(e.AlarmDate, sizeof e.AlarmDate, "12.12.2026 10:%02d", key % 60);
  CopyField(e.AlarmRef, ref);
  e.Type = type;
  e.SlaveStatus = slave;
  e.MasterStatus = master;
  return e;
}

class AlarmListTest : public ::testing::Test {
 protected:
  // The alarm table is global, so every test starts from an empty one.
  void SetUp() override { ClearAlarmTableForTesting(); }
  // Inserts entries numbered first, first + 1, ... with references "r<number>".
  void InsertNumbered(int count, int first = 100) {
    // Each insertion goes to slot 0, so after InsertNumbered(3) slot 0 holds first + 2 and slot 2
    // holds first.
    for (int i = 0; i < count; ++i) {
      char ref[16];
      snprintf(ref, sizeof ref, "r%d", first + i);
      InsertAlarmEntry(MakeEntry(first + i, ref));
    }
  }
  AlarmListRow rows_[kAlarmListSlots];
};

// The table has slots 0 to 32: 33 insertions fill it with 132 down to 100, and the 34th pushes 100
// out and moves 101 into slot 32.
TEST_F(AlarmListTest, InsertionPutsTheNewestFirstAndDropsSlot32) {
  InsertNumbered(33);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 132);
  EXPECT_EQ(g_alarmTable[32].AlarmKey, 100);
  EXPECT_EQ(FindAlarmByRef("r100"), 32);
  InsertNumbered(1, 500);  // the 34th insertion
  EXPECT_EQ(FindAlarmByRef("r100"), -1);
  EXPECT_EQ(g_alarmTable[32].AlarmKey, 101);
  EXPECT_EQ(g_alarmTable[0].AlarmKey, 500);
}

// The list covers only slots 0 to 15: after 17 insertions r100 sits in slot 16, still in the table
// but in none of the 16 rows, which run from r116 to r101.
TEST_F(AlarmListTest, SeventeenthInsertionKeepsTheFirstInTheTableButNotInTheList) {
  InsertNumbered(17);
  EXPECT_EQ(FindAlarmByRef("r100"), 16);
  ASSERT_EQ(BuildAlarmList(rows_), 16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(rows_[i].slot, i);
    EXPECT_STRNE(rows_[i].ref, "r100");
  }
  EXPECT_STREQ(rows_[0].ref, "r116");
  EXPECT_STREQ(rows_[15].ref, "r101");
}

// The search is case-sensitive and matches whole references; the entry inserted last with a
// repeated reference sits in slot 0 and is the one found.
TEST_F(AlarmListTest, SearchByReferenceIsExactAndFindsTheLowestSlot) {
  InsertAlarmEntry(MakeEntry(20, "6a5c1e00"));
  InsertAlarmEntry(MakeEntry(21, "6A5C1E00"));
  InsertAlarmEntry(MakeEntry(22, "6a5c1e00"));
  EXPECT_EQ(FindAlarmByRef("6a5c1e00"), 0);
  EXPECT_EQ(FindAlarmByRef("6A5C1E00"), 1);
  EXPECT_EQ(FindAlarmByRef("6a5c1e0"), -1);
}

// Inserted in the order 10, 9, 0, key 10 ends in slot 2; keys 9 and 0 are skipped, and the single
// row keeps slot 2 and shows "<key> <name>".
TEST_F(AlarmListTest, AlarmNumbersBelowTenAreNotListed) {
  InsertAlarmEntry(MakeEntry(10, "ten"));
  InsertAlarmEntry(MakeEntry(9, "nine"));
  InsertAlarmEntry(MakeEntry(0, ""));
  ASSERT_EQ(BuildAlarmList(rows_), 1);
  EXPECT_EQ(rows_[0].slot, 2);
  EXPECT_STREQ(rows_[0].ref, "ten");
  EXPECT_STREQ(rows_[0].alarm, "10 Name 10");
  EXPECT_STREQ(rows_[0].date, "12.12.2026 10:10");
}

TEST_F(AlarmListTest, EmptyTableHasNoRows) {
  EXPECT_EQ(BuildAlarmList(rows_), 0);
}

// Per the table: slave 3 gives success with master 1, 4 or 11, failure with 2 or 5 and pending
// otherwise; slaves 2 and 4, or masters 2 and 5, give failure; slave 1 stands by; everything else
// is pending.
TEST_F(AlarmListTest, RowImageFollowsTheFirstRuleThatApplies) {
  struct Case {
    int slave, master, image;
  } cases[] = {
      {3, 1, IMG_SUCCESS},     {3, 4, IMG_SUCCESS},     {3, 11, IMG_SUCCESS}, {3, 2, IMG_FAILED},
      {3, 5, IMG_FAILED},      {3, 0, IMG_PENDING},     {3, 13, IMG_PENDING}, {2, 0, IMG_FAILED},
      {4, 1, IMG_FAILED},      {4, 11, IMG_FAILED},     {0, 2, IMG_FAILED},   {1, 5, IMG_FAILED},
      {1, 0, IMG_STANDING_BY}, {1, 1, IMG_STANDING_BY}, {0, 0, IMG_PENDING},  {0, 10, IMG_PENDING},
      {7, 7, IMG_PENDING},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AlarmImageIndex(c.slave, c.master), c.image) << c.slave << "/" << c.master;
    // Cleared each time so the table holds only this case's entry and the list has exactly one
    // row.
    ClearAlarmTableForTesting();
    InsertAlarmEntry(MakeEntry(4711, "ref", 0, c.slave, c.master));
    ASSERT_EQ(BuildAlarmList(rows_), 1);
    EXPECT_EQ(rows_[0].image, c.image);
  }
}

// Type 0 maps slave states 0 to 4 to their own texts; any other type, -1 included, maps 0 to 2 to
// 129, 3 to 130 and 4 to 131; a state outside those ranges has no text (0).
TEST_F(AlarmListTest, StateTextsOfMasterAndSlaveAlarms) {
  struct Case {
    int type, slave, slaveId;
  } slaveCases[] = {{0, 0, 109},  {0, 1, 110}, {0, 2, 111}, {0, 3, 116}, {0, 4, 117},
                    {0, 5, 0},    {0, -1, 0},  {5, 0, 129}, {5, 1, 129}, {2, 2, 129},
                    {-1, 3, 130}, {2, 4, 131}, {2, 9, 0}};
  for (const Case& c : slaveCases)
    EXPECT_EQ(SlaveStatusTextId(c.type, c.slave), c.slaveId) << c.type << "/" << c.slave;
  // Master states 0 to 5 and 10 to 14 have texts; 6 to 9, 15 and negative states have none.
  const int masterIds[][2] = {{0, 113},  {1, 114},  {2, 115}, {3, 118},  {4, 156},  {5, 157},
                              {6, 0},    {7, 0},    {9, 0},   {10, 124}, {11, 125}, {12, 126},
                              {13, 127}, {14, 128}, {15, 0},  {-1, 0}};
  for (const auto& m : masterIds) EXPECT_EQ(MasterStatusTextId(m[0]), m[1]) << m[0];
  EXPECT_EQ(AlarmTypeTextId(0), 122);
  EXPECT_EQ(AlarmTypeTextId(5), 123);
  EXPECT_EQ(AlarmTypeTextId(-1), 123);
}

TEST_F(AlarmListTest, SlaveAlarmWaitingForTheMasterReadsAsOnHold) {
  InsertAlarmEntry(MakeEntry(4711, "6a5c1e00", 5, 0, 10));
  ASSERT_EQ(BuildAlarmList(rows_), 1);
  EXPECT_EQ(rows_[0].typeTextId, 123);    // "Slavealarm"
  EXPECT_EQ(rows_[0].slaveTextId, 129);   // "Alarm on hold (local)"
  EXPECT_EQ(rows_[0].masterTextId, 124);  // "Waiting for reply from Master"
  EXPECT_EQ(rows_[0].image, IMG_PENDING);
  EXPECT_STREQ(rows_[0].alarm, "4711 Name 4711");
}

// 2147483647 has ten digits, so the row text is ten digits, a blank and the 79 kept name
// characters; CopyField shortens the name to 79 and the reference to 39.
TEST_F(AlarmListTest, LongestFieldsAreCutAndShownWhole) {
  AlarmEntry e = MakeEntry(2147483647, "");
  std::string name(200, 'n'), ref(200, 'r');
  CopyField(e.AlarmName, name.c_str());
  CopyField(e.AlarmRef, ref.c_str());
  EXPECT_EQ(strlen(e.AlarmName), 79u);
  EXPECT_EQ(strlen(e.AlarmRef), 39u);
  InsertAlarmEntry(e);
  ASSERT_EQ(BuildAlarmList(rows_), 1);
  EXPECT_EQ(strlen(rows_[0].alarm), 10u + 1u + 79u);
  EXPECT_EQ(strlen(rows_[0].ref), 39u);
  char small[4] = "xyz";
  // A null source leaves an empty string rather than the old text.
  CopyField(small, nullptr);
  EXPECT_STREQ(small, "");
}

}  // namespace
