// Two writers on one table: CDatabase beside a second writer that is our engine in another
// process, another object of this process, python3-dbf or shapelib under fcntl byte locks.
// Appends from both sides all arrive, a field one side changed stays when the other changes
// another field or record, and a locked record is refused or waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/database.h"
#include "lib/library_message.h"
#include "tests/support/outside_programs.h"
#include "tests/support/temp_dir.h"

#ifndef DBF_ORACLE_SCRIPT
#error DBF_ORACLE_SCRIPT must name dbf_oracle.py
#endif
#ifndef DBF_LOCKING_WRITER_SCRIPT
#error DBF_LOCKING_WRITER_SCRIPT must name dbf_locking_writer.py
#endif

namespace {

const FIELD4INFO kFields[] = {{"TAG", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {nullptr, 0, 0, 0}};

// Work going on beside the test: a thread, or a process (forked, or a command).
class Task {
 public:
  static Task InThread(std::function<int()> work) {
    Task task;
    auto state = task.state_;
    state->thread = std::thread([state, work] {
      state->result = work();
      state->done = true;
    });
    return task;
  }
  static Task InProcess(std::function<int()> work) {
    Task task;
    task.state_->pid = fork();
    if (task.state_->pid == 0) _exit(work());
    return task;
  }
  static Task Command(const std::string& command) {
    return InProcess([command] {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
  }
  bool Finished() {
    if (state_->pid > 0 && !state_->done) {
      int status = 0;
      if (waitpid(state_->pid, &status, WNOHANG) == state_->pid) Reap(status);
    }
    return state_->done;
  }
  // Waits for the end (at most 60 s for a process, then it is killed); the exit status.
  int Wait() {
    if (state_->thread.joinable()) state_->thread.join();
    for (int i = 0; i < 6000 && !Finished(); ++i) usleep(10 * 1000);
    if (!state_->done && state_->pid > 0) {
      kill(state_->pid, SIGKILL);
      int status = 0;
      waitpid(state_->pid, &status, 0);
      return -1;
    }
    return state_->result;
  }

 private:
  struct State {
    std::thread thread;
    pid_t pid = -1;
    std::atomic<bool> done{false};
    std::atomic<int> result{-1};
  };
  void Reap(int status) {
    state_->result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    state_->done = true;
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

bool WaitForFile(const std::string& path) {
  struct stat st;
  for (int i = 0; i < 1000; ++i) {
    if (stat(path.c_str(), &st) == 0) return true;
    usleep(10 * 1000);
  }
  return false;
}

// What our engine does as a writer, in whichever process or thread it runs.
int OurAppends(const std::string& path, const std::string& tag, int count) {
  CDatabase db;
  if (!db.Open(path.c_str())) return 1;
  db.SetFlush(0);
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    failed |= db.Append() != 1;
    failed |= db.Replace("TAG", tag.c_str()) != 1;
    failed |= db.Replace("NUM", i) != 1;
    usleep(1000);
  }
  db.Flush();
  db.Close();
  return failed;
}

int OurChange(const std::string& path, int recNo, const std::string& value) {
  CDatabase db;
  if (!db.Open(path.c_str())) return 1;
  db.Go(uint32_t(recNo));
  db.Lock();
  int ok = db.Replace("TAG", value.c_str());
  db.Close();
  return ok ? 0 : 1;
}

int OurHold(const std::string& path, int recNo, const std::string& value, int ms,
            const std::string& ready) {
  CDatabase db;
  if (!db.Open(path.c_str())) return 1;
  db.Go(uint32_t(recNo));
  db.Lock();
  WriteFileText(ready, "");
  usleep(useconds_t(ms) * 1000);
  int ok = db.Replace("TAG", value.c_str());  // the change ends with the unlock
  db.Close();
  return ok ? 0 : 1;
}

// A second writer. Byte-lock writers are refused at once while our table holds its lock; our
// own engine waits for it instead.
struct Writer {
  std::string name;
  std::function<bool()> available;
  std::function<Task(const std::string& path, const std::string& tag, int count)> append;
  std::function<Task(const std::string& path, int recNo, const std::string& value)> change;
  std::function<Task(const std::string& path, int recNo, const std::string& value, int ms,
                     const std::string& ready)>
      hold;
  // Byte-lock writers: the exit status of an attempt to lock the record without waiting (0 got
  // it, 3 refused). Empty for our engine.
  std::function<int(const std::string& path, int recNo)> tryLock;
};

// Test names and messages show a writer by its name.
void PrintTo(const Writer& writer, std::ostream* os) {
  *os << writer.name;
}

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

Writer ByteLockWriter(const std::string& name, const std::string& program,
                      std::function<bool()> available) {
  Writer w;
  w.name = name;
  w.available = available;
  w.append = [program](const std::string& path, const std::string& tag, int count) {
    return Task::Command(program + " append " + Quote(path) + " " + tag + " " +
                         std::to_string(count));
  };
  w.change = [program](const std::string& path, int recNo, const std::string& value) {
    return Task::Command(program + " change " + Quote(path) + " " + std::to_string(recNo) + " " +
                         value);
  };
  w.hold = [program](const std::string& path, int recNo, const std::string& value, int ms,
                     const std::string& ready) {
    return Task::Command(program + " hold " + Quote(path) + " " + std::to_string(recNo) + " " +
                         value + " " + std::to_string(ms) + " " + Quote(ready));
  };
  w.tryLock = [program](const std::string& path, int recNo) {
    return RunCommand(program + " trylock " + Quote(path) + " " + std::to_string(recNo), nullptr);
  };
  return w;
}

Writer OurWriter(const std::string& name, Task (*run)(std::function<int()>)) {
  Writer w;
  w.name = name;
  w.available = [] { return true; };
  w.append = [run](const std::string& path, const std::string& tag, int count) {
    return run([=] { return OurAppends(path, tag, count); });
  };
  w.change = [run](const std::string& path, int recNo, const std::string& value) {
    return run([=] { return OurChange(path, recNo, value); });
  };
  w.hold = [run](const std::string& path, int recNo, const std::string& value, int ms,
                 const std::string& ready) {
    return run([=] { return OurHold(path, recNo, value, ms, ready); });
  };
  return w;
}

std::vector<Writer> Writers() {
  std::vector<Writer> writers;
  writers.push_back(OurWriter("OurEngineInAnotherProcess", &Task::InProcess));
  writers.push_back(OurWriter("AnotherObjectInThisProcess", &Task::InThread));
  writers.push_back(ByteLockWriter("PythonDbfWithFcntlLocks",
                                   "/usr/bin/python3 " DBF_LOCKING_WRITER_SCRIPT,
                                   [] { return HavePythonModules("dbf dbfread"); }));
#ifdef SHAPELIB_LOCKING_WRITER
  writers.push_back(
      ByteLockWriter("ShapelibWithFcntlLocks", SHAPELIB_LOCKING_WRITER, [] { return true; }));
#endif
  return writers;
}

// The records as dbfread reads them: "TAG|NUM" per live record, in file order.
std::vector<std::string> DbfreadRecords(const std::string& path) {
  std::string out;
  std::vector<std::string> records;
  if (RunCommand("/usr/bin/python3 " DBF_ORACLE_SCRIPT " read " + Quote(path), &out) != 0) {
    return {"(dbfread failed)"};
  }
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == ' ') records.push_back(line.substr(1));
  }
  return records;
}

class TwoWritersTest : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    if (!HavePythonModules("dbf dbfread")) GTEST_SKIP() << "python3-dbf or python3-dbfread missing";
    if (!GetParam().available()) GTEST_SKIP() << GetParam().name << " missing";
    SetLibraryMessageHandler([](const char*, const char*) {});
    path_ = dir_.File("shared.dbf");
    CDatabase db;
    ASSERT_EQ(db.Create(path_.c_str(), kFields), 1);
    for (int i = 1; i <= 2; ++i) {
      ASSERT_EQ(db.Append(), 1);
      db.Replace("TAG", ("orig" + std::to_string(i)).c_str());
      db.Replace("NUM", i);
    }
    db.Close();
  }
  void TearDown() override { SetLibraryMessageHandler(nullptr); }
  TempDir dir_;
  std::string path_;
};

TEST_P(TwoWritersTest, AppendsFromBothSidesAllArrive) {
  const int theirCount = 30;
  Task theirs = GetParam().append(path_, "theirs", theirCount);
  // Ours go on while theirs do, then a few more.
  CDatabase db;
  ASSERT_EQ(db.Open(path_.c_str()), 1);
  int ours = 0;
  for (; ours < 2000 && (!theirs.Finished() || ours < 20); ++ours) {
    ASSERT_EQ(db.Append(), 1);
    db.Replace("TAG", "ours");
    db.Replace("NUM", ours);
    usleep(2000);
  }
  ASSERT_EQ(theirs.Wait(), 0);
  db.Close();

  std::map<std::string, int> expected;
  expected["orig1|1"] = expected["orig2|2"] = 1;
  for (int i = 0; i < ours; ++i) ++expected["ours|" + std::to_string(i)];
  for (int i = 0; i < theirCount; ++i) ++expected["theirs|" + std::to_string(i)];
  std::map<std::string, int> found;
  for (const std::string& record : DbfreadRecords(path_)) ++found[record];
  EXPECT_EQ(found, expected);
  ASSERT_EQ(db.Open(path_.c_str()), 1);
  EXPECT_EQ(db.RecCount(), uint32_t(2 + ours + theirCount));
  db.Close();
}

TEST_P(TwoWritersTest, FieldsChangedByOneSideStayAfterTheOthersChange) {
  CDatabase db;
  ASSERT_EQ(db.Open(path_.c_str()), 1);
  db.Go(1);  // both records are now in this object's read-ahead
  ASSERT_EQ(GetParam().change(path_, 1, "theirs").Wait(), 0);
  // Another record, then another field of the record they changed, without the lock.
  db.Go(2);
  EXPECT_EQ(db.Replace("TAG", "ours2"), 1);
  db.Go(1);
  EXPECT_EQ(db.Replace("NUM", 77), 1);
  // Under the lock the record is read afresh.
  db.Lock();
  char tag[11] = "";
  EXPECT_EQ(db.Read("TAG", tag), 1);
  EXPECT_STREQ(tag, "theirs");
  db.Unlock();
  db.Close();
  EXPECT_EQ(DbfreadRecords(path_), (std::vector<std::string>{"theirs|77", "ours2|2"}));
}

TEST_P(TwoWritersTest, LockedRecordIsRefusedOrWaitedFor) {
  // They hold the record and change it before letting go: our Lock waits, then reads theirs.
  std::string ready = dir_.File("ready");
  Task holder = GetParam().hold(path_, 2, "held", 300, ready);
  ASSERT_TRUE(WaitForFile(ready));
  CDatabase db;
  ASSERT_EQ(db.Open(path_.c_str()), 1);
  db.Go(2);
  db.Lock();
  char tag[11] = "";
  EXPECT_EQ(db.Read("TAG", tag), 1);
  EXPECT_STREQ(tag, "held");
  db.Unlock();
  ASSERT_EQ(holder.Wait(), 0);

  // We hold the table: a byte-lock writer is refused at once, our engine waits for us.
  db.Lock();
  if (GetParam().tryLock) {
    EXPECT_EQ(GetParam().tryLock(path_, 2), 3);
    EXPECT_EQ(db.Replace("TAG", "mine"), 1);  // ends with the unlock
    EXPECT_EQ(GetParam().tryLock(path_, 2), 0);
    db.Close();
    EXPECT_EQ(DbfreadRecords(path_)[1], "mine|2");
    return;
  }
  Task waiter = GetParam().change(path_, 2, "after");
  usleep(300 * 1000);
  EXPECT_FALSE(waiter.Finished()) << "their change waits for our lock";
  EXPECT_EQ(db.Replace("TAG", "mine"), 1);
  ASSERT_EQ(waiter.Wait(), 0);
  db.Close();
  EXPECT_EQ(DbfreadRecords(path_)[1], "after|2");
}

INSTANTIATE_TEST_SUITE_P(Writers, TwoWritersTest, ::testing::ValuesIn(Writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                           return info.param.name;
                         });

}  // namespace
