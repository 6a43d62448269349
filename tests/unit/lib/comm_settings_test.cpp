// Tests of the serial settings text parser: both forms, case, short baud rates, device name
// prefix, and texts that do not read leaving the settings as they were.
#include "lib/comm_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One parser case: the text, the expected return value, and the settings expected afterwards.
struct ParseCase {
  const char* text;
  int ok;
  CommSettings expected;
};

TEST(CommSettingsTest, ReadsBothFormsAndRefusesTheRest) {
  // Not the usual defaults, so fields a text leaves out can be seen to keep their values; for
  // example, "2400" keeps 7 data bits and even parity.
  const CommSettings start = {1200, 7, kParityEven, kStopOne};
  // Cases to note: short baud rates expand, so 96 gives 9600, 19 gives 19200 and 11 gives 110.
  // "11,n,8" with no stop count gets two stop bits, while "baud=110 stop=1" keeps the one it
  // names. A device prefix and the to, xon, dtr and rts keywords are accepted. Any refused text
  // returns 0 and leaves every field as start.
  const ParseCase cases[] = {
      {"baud=9600 parity=N data=8 stop=1", 1, {9600, 8, kParityNone, kStopOne}},
      {"9600,n,8,1", 1, {9600, 8, kParityNone, kStopOne}},
      {"BAUD=19200 PARITY=o DATA=7 STOP=2", 1, {19200, 7, kParityOdd, kStopTwo}},
      {"  baud=4800   stop=1.5  ", 1, {4800, 7, kParityEven, kStopOneAndHalf}},
      {"baud=96 parity=m", 1, {9600, 7, kParityMark, kStopOne}},
      {"COM1: baud=115200 parity=S data=5 to=on xon=off dtr=hs rts=tg",
       1,
       {115200, 5, kParitySpace, kStopOne}},
      {"com2:19,E,6", 1, {19200, 6, kParityEven, kStopOne}},
      {"2400", 1, {2400, 7, kParityEven, kStopOne}},
      {"9600,,8", 1, {9600, 8, kParityEven, kStopOne}},
      {"9600, o, 7, 2, x", 1, {9600, 7, kParityOdd, kStopTwo}},
      {"11,n,8", 1, {110, 8, kParityNone, kStopTwo}},
      {"baud=110 stop=1", 1, {110, 7, kParityEven, kStopOne}},
      {"", 0, start},
      {"   ", 0, start},
      {"COM1:", 0, start},
      {"baud=", 0, start},
      {"baud=9600 parity=X", 0, start},
      {"baud=9600 data=9", 0, start},
      {"baud=9600 stop=3", 0, start},
      {"baud=0", 0, start},
      {"baud=-5", 0, start},
      {"baud=99999999999999999999", 0, start},
      {"speed=9600", 0, start},
      {"baud=9600 =8", 0, start},
      {"baud 9600", 0, start},
      {"to=maybe", 0, start},
      {"9600,n,8,1,x,extra", 0, start},
      {"9600,n,8,1,q", 0, start},
      {",n,8,1", 0, start},
      {"fast,n,8,1", 0, start},
      {"9600,nn,8,1", 0, start},
      {"baud=9600parity=N", 0, start},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    CommSettings settings = start;
    // Every field is checked after every call, so a failed parse that changes even one field shows
    // up.
    EXPECT_EQ(ParseCommSettings(c.text, &settings), c.ok);
    EXPECT_EQ(settings.baud, c.expected.baud);
    EXPECT_EQ(settings.dataBits, c.expected.dataBits);
    EXPECT_EQ(settings.parity, c.expected.parity);
    EXPECT_EQ(settings.stopBits, c.expected.stopBits);
  }
}

TEST(CommSettingsTest, NullTextOrSettingsFail) {
  CommSettings settings = {300, 8, kParityNone, kStopOne};
  // A null text returns 0 and leaves the settings alone; a null settings pointer also returns 0.
  EXPECT_EQ(ParseCommSettings(nullptr, &settings), 0);
  EXPECT_EQ(settings.baud, 300);
  EXPECT_EQ(ParseCommSettings("9600,n,8,1", nullptr), 0);
}

// Words of 5000 characters, whether as a value, a key or a comma-form field, are refused with 0,
// and the settings keep baud 300.
TEST(CommSettingsTest, LongWordsFailWithoutOverflow) {
  std::string text = "baud=" + std::string(5000, '9');
  CommSettings settings = {300, 8, kParityNone, kStopOne};
  EXPECT_EQ(ParseCommSettings(text.c_str(), &settings), 0);
  text = std::string(5000, 'k') + "=1";
  EXPECT_EQ(ParseCommSettings(text.c_str(), &settings), 0);
  text = "9600," + std::string(5000, 'n');
  EXPECT_EQ(ParseCommSettings(text.c_str(), &settings), 0);
  EXPECT_EQ(settings.baud, 300);
}

}  // namespace
