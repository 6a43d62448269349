// Tests of the status lights model and the server labels: which entries get a light and in
// which slot, names taken from the server list, bitmaps, status texts and tooltips.
#include "watchdog/server_lights.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/unit/watchdog/watchdog_test_support.h"

namespace {

// The English texts of the string table entries the lights use.
int EnglishStrings(int id, char* buf, int size) {
  // Ids other than these four give an empty text, and snprintf returns the length the whole text
  // needs, so a caller can see when size cut it.
  const char* text = "";
  switch (id) {
    case 147:
      text = "Waiting for watch-dog";
      break;
    case 148:
      text = "Connection OK";
      break;
    case 149:
      text = "Failed to connect to server";
      break;
    case 151:
      text = "No response from server";
      break;
  }
  return snprintf(buf, static_cast<size_t>(size), "%s", text);
}

// Sets TZ for the lifetime of the object and puts the old value back afterwards.
class ScopedTimeZone {
 public:
  // Records whether TZ was set at all, apart from its value, so the destructor can tell restoring
  // from removing.
  explicit ScopedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library read TZ again, so local times in the code under test use the new
    // zone at once.
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    // Read TZ again so the tests that follow see the previous zone.
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

class ServerLightsTest : public WatchdogTest {
 protected:
  // Writes host entry n into kSection; a null name or status leaves that key out, so tests can
  // reach the name lookup and the status fallback.
  void Entry(int n, const char* ip, const char* name, const char* status) {
    Set(kSection, Host("HostIp%d", n).c_str(), ip);
    if (name) Set(kSection, Host("HostName%d", n).c_str(), name);
    if (status) Set(kSection, Host("HostStatus%d", n).c_str(), status);
  }
  ServerLightsModel Refresh() {
    ServerLightsModel model;
    // Every refresh also checks that the returned count equals model.shown.
    EXPECT_EQ(RefreshServerLights(&model, EnglishStrings), model.shown);
    return model;
  }
};

// Entry 2 does not exist and entry 3 is the local computer, so neither takes a slot: ALPHA fills
// slot 0 and GAMMA slot 1, with no gap between them.
TEST_F(ServerLightsTest, SlotsFollowEntryOrderWithoutGapsOrTheLocalServer) {
  Entry(1, "10.0.0.1", "ALPHA", "1");
  Entry(3, "10.0.0.3", "server1", "1");  // the local computer in another letter case
  Entry(4, "10.0.0.4", "GAMMA", "0");
  ServerLightsModel model = Refresh();
  ASSERT_EQ(model.shown, 2);
  EXPECT_EQ(model.slots[0].entry, 1);
  EXPECT_STREQ(model.slots[0].name, "ALPHA");
  EXPECT_EQ(model.slots[0].bitmapId, IDB_LIGHT_GREEN);
  EXPECT_EQ(model.slots[0].statusTextId, 148);
  EXPECT_EQ(model.slots[1].entry, 4);
  EXPECT_STREQ(model.slots[1].name, "GAMMA");
  EXPECT_EQ(model.slots[1].bitmapId, IDB_LIGHT_GREY);
  EXPECT_EQ(model.slots[1].statusTextId, 147);
  // Slots past the shown ones keep entry 0.
  for (int k = 2; k < kServerLightSlots; ++k) EXPECT_EQ(model.slots[k].entry, 0) << k;
}

TEST_F(ServerLightsTest, MissingNameIsTakenFromTheServerListAndWrittenBack) {
  Set("Server1", "ServerIP", "10.0.0.70");  // not equal, only alike
  Set("Server1", "ServerName", "WRONG");
  Set("Server2", "ServerIP", "10.0.0.7");
  Set("Server2", "ServerName", "ALPHA");
  Set("Server3", "ServerIP", "10.0.0.7");
  Set("Server3", "ServerName", "LATER");
  Entry(2, "10.0.0.7", nullptr, "1");
  ServerLightsModel model = Refresh();
  ASSERT_EQ(model.shown, 1);
  EXPECT_STREQ(model.slots[0].name, "ALPHA");
  EXPECT_EQ(Get(kSection, "HostName2"), "ALPHA");
}

// Server10 lies outside the searched sections, and Server4 matches but has no ServerName, so both
// entries stay unnamed; comparing the whole ini text shows that nothing was written back.
TEST_F(ServerLightsTest, NoNameFoundLeavesTheEntryUnnamedAndTheFileUntouched) {
  Set("Server10", "ServerIP", "10.0.0.8");  // Server10 is not searched
  Set("Server10", "ServerName", "TENTH");
  Set("Server4", "ServerIP", "10.0.0.9");  // found, but without a name
  Entry(1, "10.0.0.8", nullptr, "1");
  Entry(2, "10.0.0.9", nullptr, "1");
  const std::string before = ReadIni();
  ServerLightsModel model = Refresh();
  ASSERT_EQ(model.shown, 2);
  EXPECT_STREQ(model.slots[0].name, "");
  EXPECT_STREQ(model.slots[1].name, "");
  EXPECT_EQ(ReadIni(), before);
}

// "0" and text that is not a number give grey and 147, "1" gives green and 148, and every other
// number, including 4 and negatives, gives red and 149.
TEST_F(ServerLightsTest, StatusChoosesBitmapAndText) {
  struct Case {
    const char* status;
    int bitmap;
    int text;
    const char* shown;
  };
  const Case cases[] = {
      {"0", IDB_LIGHT_GREY, 147, "Waiting for watch-dog"},
      {"1", IDB_LIGHT_GREEN, 148, "Connection OK"},
      {"2", IDB_LIGHT_RED, 149, "Failed to connect to server"},
      {"4", IDB_LIGHT_RED, 149, "Failed to connect to server"},  // not "No response"
      {"5", IDB_LIGHT_RED, 149, "Failed to connect to server"},
      {"77", IDB_LIGHT_RED, 149, "Failed to connect to server"},
      {"-1", IDB_LIGHT_RED, 149, "Failed to connect to server"},
      {"junk", IDB_LIGHT_GREY, 147, "Waiting for watch-dog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Entry(6, "10.0.0.6", "ZETA", c.status);
    // Stored again each round, so each tooltip shows Loss Count 2; with no LastLoss6 stored, the
    // tooltip ends in "-".
    Set(kSection, "HostLossCnt6", "2");
    ServerLightsModel model = Refresh();
    ASSERT_EQ(model.shown, 1);
    EXPECT_EQ(model.slots[0].bitmapId, c.bitmap);
    EXPECT_EQ(model.slots[0].statusTextId, c.text);
    EXPECT_EQ(std::string(model.slots[0].tooltip),
              std::string(c.shown) + " | IP: 10.0.0.6 \nLoss Count: 2 | Last Loss: -");
  }
}

TEST_F(ServerLightsTest, LastLossIsShownInLocalTime) {
  // In POSIX TZ syntax the offset sign is inverted, so "CET-1" is UTC plus one hour.
  ScopedTimeZone tz("CET-1");  // one hour east of UTC
  Entry(1, "10.0.0.2", "SERVER2", "2");
  Set(kSection, "HostLossCnt1", "5");
  Set(kSection, "LastLoss1", "43f1c2a0");
  ServerLightsModel model = Refresh();
  ASSERT_EQ(model.shown, 1);
  EXPECT_STREQ(model.slots[0].lossTime, "14.02.2006 12:44:32");
  EXPECT_STREQ(model.slots[0].tooltip,
               "Failed to connect to server | IP: 10.0.0.2 \nLoss Count: 5 | "
               "Last Loss: 14.02.2006 12:44:32");
}

// An empty value shows "-"; hex of up to eight digits is read as seconds since the epoch and shown
// as DD.MM.YYYY HH:MM:SS; anything else is shown as stored.
TEST_F(ServerLightsTest, LossTimeTexts) {
  ScopedTimeZone tz("UTC0");
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {{"", "-"},
                        {"0", "01.01.1970 00:00:00"},
                        {"5F5E1000", "13.09.2020 12:26:40"},
                        {"not-hex", "not-hex"},
                        {"123456789", "123456789"}};  // more digits than a time has
  for (const Case& c : cases) {
    char buf[40];
    FormatLossTime(c.stored, buf, sizeof buf);
    EXPECT_STREQ(buf, c.shown) << c.stored;
  }
}

// With entries 1 to 10 all present, only 1 to 9 get slots; with only entry 10 present nothing is
// shown, so entry 10 gets no light even when slots are free.
TEST_F(ServerLightsTest, EntryTenNeverGetsALight) {
  for (int n = 1; n <= 10; ++n) {
    std::string ip = "10.0.1." + std::to_string(n);
    std::string name = "HOST" + std::to_string(n);
    Entry(n, ip.c_str(), name.c_str(), "1");
  }
  ServerLightsModel model = Refresh();
  ASSERT_EQ(model.shown, 9);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(model.slots[k].entry, k + 1);

  // Empties the file, so entry 10 is the only entry left.
  WriteIni("");
  Entry(10, "10.0.1.10", "HOST10", "1");
  EXPECT_EQ(Refresh().shown, 0);
}

// Server1's name matches the local computer, so its label gets " (local)" and local is 1; Server2
// has a name but no IP and is labelled by its name; Server3 has no name and Server10 has no
// section, so both return false.
TEST_F(ServerLightsTest, ServerLabels) {
  Set("Server1", "ServerName", "server1");
  Set("Server1", "ServerIP", "10.0.0.1");
  Set("Server2", "ServerName", "ALPHA");
  Set("Server3", "ServerIP", "10.0.0.3");
  struct Case {
    const char* section;
    bool named;
    const char* label;
    int local;
  };
  const Case cases[] = {{"Server1", true, "server1 (local)", 1},
                        {"Server2", true, "ALPHA", 0},
                        {"Server3", false, "", 0},
                        {"Server10", false, "", 0}};
  for (const Case& c : cases) {
    // Starts as "old" to show that a failed call empties the label.
    char label[96] = "old";
    int local = -1;
    EXPECT_EQ(MakeServerLabel(c.section, label, sizeof label, &local), c.named) << c.section;
    EXPECT_STREQ(label, c.label);
    // local is checked only for named sections.
    if (c.named) {
      EXPECT_EQ(local, c.local) << c.section;
    }
  }
  // Eight bytes cannot hold "server1 (local)": the label is cut to the seven characters before the
  // terminator, and the call still succeeds.
  char small[8];
  int local = 0;
  EXPECT_TRUE(MakeServerLabel("Server1", small, sizeof small, &local));
  EXPECT_STREQ(small, "server1");
}

}  // namespace
