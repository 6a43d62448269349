// Two threads construct their first CDatabase objects at the same moment and then read their
// own tables at the same time, as the outcome check and the settings page do.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>

#include "lib/database.h"
#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

namespace {

std::string MakeTable(const TempDir& dir, const char* name, const char* value, int records) {
  const FIELD4INFO fields[] = {{"TY1", 'C', 8, 0}, {"STATUS", 'N', 4, 0}, {nullptr, 0, 0, 0}};
  std::string path = dir.File(name);
  CDatabase db;
  EXPECT_EQ(db.Create(path.c_str(), fields), 1);
  db.SetFlush(0);
  for (int i = 0; i < records; ++i) {
    db.Append();
    db.Replace("TY1", value);
    db.Replace("STATUS", i);
  }
  db.Close();
  return path;
}

// Reads every record of path rounds times; returns how many reads gave the expected values.
int ReadRounds(const std::string& path, const char* value, int rounds) {
  CDatabase db;
  int good = 0;
  for (int round = 0; round < rounds; ++round) {
    if (!db.Open(path.c_str())) continue;
    for (uint32_t r = 1; r <= db.RecCount(); ++r) {
      db.Go(r);
      char text[9];
      int status = -1;
      if (db.Read("TY1", text) && db.Read("STATUS", &status) && std::string(text) == value &&
          status == int(r) - 1) {
        ++good;
      }
    }
    db.Close();
  }
  return good;
}

TEST(DatabaseThreadsTest, TwoThreadsWithTheirOwnTables) {
  TempDir dir;
  std::string paths[2];
  int good[2] = {0, 0};
  std::barrier start(2);
  std::thread threads[2];
  const char* values[2] = {"EXT", "GSM"};
  const char* names[2] = {"a.dbf", "b.dbf"};
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();  // both construct their first object together
      paths[i] = MakeTable(dir, names[i], values[i], 20);
      good[i] = ReadRounds(paths[i], values[i], 50);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good[0], 20 * 50);
  EXPECT_EQ(good[1], 20 * 50);
}

}  // namespace
