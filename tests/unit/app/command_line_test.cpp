// The command line: options, their environment variables and the defaults.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dedurevad");
  return ParseCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"DEDUREVAD_HEADLESS", "DEDUREVAD_WINDOWS_DIR", "DEDUREVAD_DRIVE_ROOT",
                          "DEDUREVAD_COMPUTER_NAME", "DISPLAY", "WAYLAND_DISPLAY",
                          "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      unsetenv(v);
    setenv("HOME", "/home/op", 1);
  }
};

TEST_F(CommandLineTest, DefaultsWithoutDisplay) {
  CommandLine cl = Parse({});
  EXPECT_TRUE(cl.headless);
  EXPECT_EQ(cl.windowsDir, "/home/op/.config/dedurevad");
  EXPECT_EQ(cl.driveRoot, "/home/op/.local/share/dedurevad/root");
  EXPECT_EQ(cl.computerName, "");
  EXPECT_TRUE(cl.error.empty());
}

TEST_F(CommandLineTest, DisplayMeansWindowUnlessHeadlessIsAsked) {
  setenv("DISPLAY", ":0", 1);
  EXPECT_FALSE(Parse({}).headless);
  EXPECT_TRUE(Parse({"--headless"}).headless);
  setenv("DEDUREVAD_HEADLESS", "1", 1);
  EXPECT_TRUE(Parse({}).headless);
  setenv("DEDUREVAD_HEADLESS", "0", 1);
  EXPECT_FALSE(Parse({}).headless);
}

TEST_F(CommandLineTest, OptionsWinOverVariables) {
  setenv("DEDUREVAD_WINDOWS_DIR", "/env/win", 1);
  setenv("DEDUREVAD_DRIVE_ROOT", "/env/root", 1);
  setenv("DEDUREVAD_COMPUTER_NAME", "ENVPC", 1);
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  CommandLine fromEnv = Parse({});
  EXPECT_EQ(fromEnv.windowsDir, "/env/win");
  EXPECT_EQ(fromEnv.driveRoot, "/env/root");
  EXPECT_EQ(fromEnv.computerName, "ENVPC");
  CommandLine cl = Parse({"--windows-dir", "/w", "--drive-root", "/r", "--computer-name", "PC1"});
  EXPECT_EQ(cl.windowsDir, "/w");
  EXPECT_EQ(cl.driveRoot, "/r");
  EXPECT_EQ(cl.computerName, "PC1");
}

TEST_F(CommandLineTest, BadCommandLinesAreReported) {
  EXPECT_NE(Parse({"--bogus"}).error, "");
  EXPECT_NE(Parse({"--windows-dir"}).error, "");
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

}  // namespace
