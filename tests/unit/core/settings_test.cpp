// Reading the controller's settings: defaults, the write-back rules, the watched directory.
#include "core/settings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/ini_keys.h"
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
    // The ini files are read from win/ and the watched directory is made under root/, both inside
    // the test's own directory.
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
  // Only these four Config keys are written back; SocketPort keeps its default without being
  // written.
  EXPECT_EQ(Ini("dedurevad.ini"),
            "[Config]\r\nWatchTimeout=4\r\nSlaveTimeout=10\r\nWDogIntervalMin=2\r\n"
            "WriteExtendedLog=0\r\n");
  EXPECT_EQ(Ini("zqt.ini"), "[SETTINGS]\r\nResolveHosts=0\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "win/zqalarm.ini")) << "Mode is never written";
  // The default watched path is made under the drive root.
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
  // WDogIntervalMin 0 is in range, while the zeros of the other keys are replaced.
  EXPECT_EQ(g_settings.WDogIntervalMin, 0) << "a stored 0 turns the watchdog off and stays";
  EXPECT_EQ(g_settings.WriteExtendedLog, 1);
  EXPECT_EQ(g_settings.SocketPort, 4711);
  EXPECT_EQ(g_settings.WatchPath(), "D:\\watch");
  // Replaced values are written back to the file, and kept values stay as stored.
  EXPECT_EQ(ReadProfileInt("Config", "WatchTimeout", -1, "dedurevad.ini"), 4);
  EXPECT_EQ(ReadProfileInt("Config", "WDogIntervalMin", -1, "dedurevad.ini"), 0);
  // D:\watch would need the missing directory d first, and it is not made.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "root/d/watch")) << "only one level is created";

  // A negative interval is out of range, so it gets the default 2, which is written back.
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
    // Only reads of dedurevad.ini fail; every other file call succeeds.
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
  // zqt.ini is still read, and its key is written back.
  EXPECT_EQ(Ini("zqt.ini"), "[SETTINGS]\r\nResolveHosts=0\r\n") << "the other files are read";
}

TEST_F(SettingsTest, WatchedDirectoryThatCannotBeMadeLeavesTheOtherSettingsRead) {
  Put("dedurevad.ini", "[Config]\nSlaveTimeout=30\n");
  ScopedFakeEnv scoped;
  scoped.env.fileFault = [](FakeEnv::FileCall call, const std::string&) {
    // Only making the directory fails, and the path setting is kept although the directory is
    // missing.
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
  // 127 characters make a copy long enough that a torn read would show mixed letters.
  const std::string a(127, 'a'), b(127, 'b');
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::string p = g_settings.WatchPath();
      // The default also counts, because the reader may start before the first SetWatchPath.
      if (p != a && p != b && p != "\\zqt\\dedurevad") ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) g_settings.SetWatchPath((i % 2 ? a : b).c_str());
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// AllowedClients: read with the other settings, never written, replaced whole at each read.
class AllowedClientsSettingTest : public SettingsTest {
 protected:
  // g_settings is global, so the open list is restored for later tests.
  void TearDown() override { g_settings.SetAllowedClients(AllowedClientList()); }
  void SetKey(const std::string& value) {
    WriteProfileString("Config", "AllowedClients", value.c_str(), "dedurevad.ini");
  }
  // Reads the settings; returns what they wrote to stderr.
  std::string Read() {
    testing::internal::CaptureStderr();
    ReadControllerSettings();
    return testing::internal::GetCapturedStderr();
  }
  bool Allowed(const char* dotted) {
    in_addr a = {};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    // AllowedClients gives a shared snapshot, which stays valid even if the list is replaced
    // meanwhile.
    return IsAllowedClient(*g_settings.AllowedClients(), ntohl(a.s_addr));
  }
};

TEST_F(AllowedClientsSettingTest, EachReadReplacesTheListAndSaysWhichListIsInForce) {
  EXPECT_EQ(Read().find("allowed clients"), std::string::npos) << "nothing to say when unset";
  EXPECT_TRUE(Allowed("127.0.0.1"));
  EXPECT_EQ(ReadFileText(dir_ / "win/dedurevad.ini").find("AllowedClients"), std::string::npos)
      << "the key is never written";

  SetKey("10.0.0.0/8, garbage 10.0.0.0/33");
  std::string err = Read();
  // Each rejected entry gets its own warning with its reason, and then the list in force is
  // stated.
  EXPECT_NE(err.find("dedurevad: warning: AllowedClients in dedurevad.ini: \"garbage\" ignored: "
                     "not an IPv4 address or network"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\"10.0.0.0/33\" ignored: prefix length above 32"), std::string::npos) << err;
  EXPECT_NE(err.find("dedurevad: allowed clients (AllowedClients): 10.0.0.0/8; every other "
                     "client is refused\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(Allowed("10.9.8.7"));
  EXPECT_FALSE(Allowed("127.0.0.1"));

  // The surrounding quotes are removed before parsing.
  SetKey("\"127.0.0.1\"");  // quoted, as profile values may be
  EXPECT_NE(Read().find("allowed clients (AllowedClients): 127.0.0.1;"), std::string::npos);
  EXPECT_TRUE(Allowed("127.0.0.1"));
  EXPECT_FALSE(Allowed("10.9.8.7")) << "replaced whole, not added to";

  SetKey("");
  // An empty value opens the list again.
  EXPECT_NE(Read().find("allowed clients (AllowedClients): every client"), std::string::npos);
  EXPECT_TRUE(Allowed("10.9.8.7"));
}

TEST_F(AllowedClientsSettingTest, ValueCutByItsLengthNeverReadsItsLastEntryAsAnotherAddress) {
  // 4095 characters kept: "1.1.1.1 " fillers, then "10.0.0.12" cut to "10.0.0.1".
  std::string value;
  while (value.size() + 8 <= static_cast<size_t>(kAllowedClientsMaxLength) - 8) value += "1.1.1.1 ";
  value.append(kAllowedClientsMaxLength - 8 - value.size(), ' ');
  value += "10.0.0.12";
  ASSERT_EQ(value.size(), static_cast<size_t>(kAllowedClientsMaxLength) + 1);
  SetKey(value);
  std::string err = Read();
  EXPECT_FALSE(Allowed("10.0.0.1"));
  EXPECT_TRUE(Allowed("1.1.1.1"));
  EXPECT_NE(err.find("\"10.0.0.1\" ignored: cut: the value is longer than 4095 characters"),
            std::string::npos)
      << err;
}

TEST_F(AllowedClientsSettingTest, ReadersNeverSeeAHalfReplacedList) {
  const AllowedClientList a = ParseAllowedClients("10.0.0.0/8 10.1.2.3");
  const AllowedClientList b = ParseAllowedClients("127.0.0.1 192.168.0.0/16 172.16.0.0/12");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::shared_ptr<const AllowedClientList> list = g_settings.AllowedClients();
      // A list is recognised by its size together with a member, so a mix of a and b fails both
      // checks.
      bool isA = list->networks.size() == 2 && IsAllowedClient(*list, ntohl(inet_addr("10.1.2.3")));
      bool isB =
          list->networks.size() == 3 && IsAllowedClient(*list, ntohl(inet_addr("127.0.0.1")));
      // The open list from before the first replacement is also a whole list.
      bool isOpen = !list->restricted;
      if (!isA && !isB && !isOpen) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) g_settings.SetAllowedClients(i % 2 ? a : b);
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
