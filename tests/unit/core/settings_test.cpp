// Reading the controller's settings: defaults, the write-back rules, the watched directory.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/ini/profile.h"
#include "platform/paths/paths.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "win");
    std::filesystem::create_directories(dir_ / "root/zqt");
    SetWindowsDirectory(dir_ / "win");
    SetDriveRoot(dir_ / "root");
  }
  std::string Ini(const char* name) { return ReadFileText(dir_ / ("win/" + std::string(name))); }
  void Put(const char* name, const std::string& text) {
    WriteFileText(dir_ / ("win/" + std::string(name)), text);
  }
  TempDir dir_;
};

TEST_F(SettingsTest, EmptyConfigurationGetsDefaultsAndWritesBackOnlyTheRuledKeys) {
  ReadControllerSettings();
  EXPECT_EQ(g_settings.WatchTimeout, 4);
  EXPECT_EQ(g_settings.SlaveTimeout, 10);
  EXPECT_EQ(g_settings.WDogIntervalMin, 2);
  EXPECT_EQ(g_settings.WriteExtendedLog, 0);
  EXPECT_EQ(g_settings.SocketPort, 4010);
  EXPECT_EQ(g_settings.ResolveHosts, 0);
  EXPECT_EQ(g_settings.Mode, 1);
  EXPECT_EQ(g_settings.WatchPath(), "\\zqt\\dedurevad");
  EXPECT_EQ(Ini("dedurevad.ini"),
            "[Config]\r\nWatchTimeout=4\r\nSlaveTimeout=10\r\nWDogIntervalMin=2\r\n"
            "WriteExtendedLog=0\r\n");
  EXPECT_EQ(Ini("zqt.ini"), "[SETTINGS]\r\nResolveHosts=0\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "win/zqalarm.ini")) << "Mode is never written";
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "root/zqt/dedurevad"));
  EXPECT_EQ(ModeTextId(g_settings.Mode), 132);
}

TEST_F(SettingsTest, RangeRulesReplaceOnlyOutOfRangeValues) {
  Put("dedurevad.ini",
      "[Config]\nWatchTimeout=0\nSlaveTimeout=0\nWDogIntervalMin=0\nWriteExtendedLog=1\n"
      "SocketPort=4711\nWatchPath=D:\\watch\n");
  ReadControllerSettings();
  EXPECT_EQ(g_settings.WatchTimeout, 4);
  EXPECT_EQ(g_settings.SlaveTimeout, 10);
  EXPECT_EQ(g_settings.WDogIntervalMin, 0) << "a stored 0 turns the watchdog off and stays";
  EXPECT_EQ(g_settings.WriteExtendedLog, 1);
  EXPECT_EQ(g_settings.SocketPort, 4711);
  EXPECT_EQ(g_settings.WatchPath(), "D:\\watch");
  EXPECT_EQ(ReadProfileInt("Config", "WatchTimeout", -1, "dedurevad.ini"), 4);
  EXPECT_EQ(ReadProfileInt("Config", "WDogIntervalMin", -1, "dedurevad.ini"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "root/d/watch")) << "only one level is created";

  Put("dedurevad.ini", "[Config]\nWDogIntervalMin=-5\n");
  ReadControllerSettings();
  EXPECT_EQ(g_settings.WDogIntervalMin, 2);
  EXPECT_EQ(ReadProfileInt("Config", "WDogIntervalMin", -1, "dedurevad.ini"), 2);
}

TEST_F(SettingsTest, SettingsFileThatCannotBeReadGivesDefaultsAndIsLeftAsItIs) {
  const std::string text = "[Config]\nWatchTimeout=0\nSlaveTimeout=30\nSocketPort=4711\n";
  Put("dedurevad.ini", text);
  ScopedFakeEnv scoped;
  scoped.env.fileFault = [](FakeEnv::FileCall call, const std::string& path) {
    return call == FakeEnv::FileCall::kRead && path.find("dedurevad.ini") != std::string::npos
               ? FakeEnv::FileFault::kUnreadable
               : FakeEnv::FileFault::kNone;
  };
  ReadControllerSettings();
  EXPECT_EQ(g_settings.SlaveTimeout, 10);
  EXPECT_EQ(g_settings.SocketPort, 4010);
  EXPECT_EQ(g_settings.WatchTimeout, 4);
  // The write-back of the ruled keys is refused: every byte of the file stays.
  EXPECT_EQ(Ini("dedurevad.ini"), text);
  EXPECT_EQ(Ini("zqt.ini"), "[SETTINGS]\r\nResolveHosts=0\r\n") << "the other files are read";
}

TEST_F(SettingsTest, WatchedDirectoryThatCannotBeMadeLeavesTheOtherSettingsRead) {
  Put("dedurevad.ini", "[Config]\nSlaveTimeout=30\n");
  ScopedFakeEnv scoped;
  scoped.env.fileFault = [](FakeEnv::FileCall call, const std::string&) {
    return call == FakeEnv::FileCall::kMakeDirectory ? FakeEnv::FileFault::kUnreadable
                                                     : FakeEnv::FileFault::kNone;
  };
  ReadControllerSettings();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "root/zqt/dedurevad"));
  EXPECT_EQ(g_settings.WatchPath(), "\\zqt\\dedurevad");
  EXPECT_EQ(g_settings.SlaveTimeout, 30);
  EXPECT_EQ(g_settings.WDogIntervalMin, 2);
}

TEST_F(SettingsTest, ModeGivesTheRoleText) {
  struct Case {
    const char* file;
    int mode;
    int textId;
  } cases[] = {{"[zqaredundant]\nMode=1\n", 1, 132},
               {"[zqaredundant]\nMode=2\n", 2, 133},
               {"[zqaredundant]\nMode=3\n", 3, 143},
               {"[zqaredundant]\nMode=0\n", 0, 143},
               {"[other]\n", 1, 132}};
  for (const Case& c : cases) {
    Put("zqalarm.ini", c.file);
    ReadControllerSettings();
    EXPECT_EQ(g_settings.Mode, c.mode) << c.file;
    EXPECT_EQ(ModeTextId(g_settings.Mode), c.textId) << c.file;
  }
}

TEST_F(SettingsTest, ReadersNeverSeeAHalfWrittenWatchPath) {
  const std::string a(127, 'a'), b(127, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::string p = g_settings.WatchPath();
      if (p != a && p != b && p != "\\zqt\\dedurevad") ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) g_settings.SetWatchPath((i % 2 ? a : b).c_str());
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
