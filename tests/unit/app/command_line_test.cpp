// The command line: options, their environment variables and the defaults.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The vector is taken by value, so putting the program name in front as argv[0] leaves the
// caller's list alone; ParseCommandLine receives argc and argv as main would.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "dedurevad");
  return ParseCommandLine(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every variable the parser may read is cleared so the machine running the tests cannot change
    // the defaults, and HOME is fixed so the derived paths are known.
    for (const char* v : {"DEDUREVAD_HEADLESS", "DEDUREVAD_WINDOWS_DIR", "DEDUREVAD_DRIVE_ROOT",
                          "DEDUREVAD_COMPUTER_NAME", "DISPLAY", "WAYLAND_DISPLAY",
                          "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      unsetenv(v);
    setenv("HOME", "/home/op", 1);
  }
};

// With no display variable set the run is headless, and with XDG_* unset both paths hang off HOME:
// /home/op/.config/dedurevad and /home/op/.local/share/dedurevad/root.
TEST_F(CommandLineTest, DefaultsWithoutDisplay) {
  CommandLine cl = Parse({});
  EXPECT_TRUE(cl.headless);
  EXPECT_EQ(cl.windowsDir, "/home/op/.config/dedurevad");
  EXPECT_EQ(cl.driveRoot, "/home/op/.local/share/dedurevad/root");
  EXPECT_EQ(cl.computerName, "");
  EXPECT_TRUE(cl.error.empty());
}

// DISPLAY alone selects a window; --headless or DEDUREVAD_HEADLESS=1 forces headless, and
// DEDUREVAD_HEADLESS=0 keeps the window.
TEST_F(CommandLineTest, DisplayMeansWindowUnlessHeadlessIsAsked) {
  setenv("DISPLAY", ":0", 1);
  EXPECT_FALSE(Parse({}).headless);
  EXPECT_TRUE(Parse({"--headless"}).headless);
  setenv("DEDUREVAD_HEADLESS", "1", 1);
  EXPECT_TRUE(Parse({}).headless);
  setenv("DEDUREVAD_HEADLESS", "0", 1);
  EXPECT_FALSE(Parse({}).headless);
}

// XDG_CONFIG_HOME is set but windowsDir still comes from DEDUREVAD_WINDOWS_DIR; the options then
// override all three variables.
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
  // An option whose value is missing counts as an error just like an unknown one.
  EXPECT_NE(Parse({"--windows-dir"}).error, "");
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
}

}  // namespace

TEST_F(CommandLineTest, SubcommandsAndTheirOptions) {
  const struct Case {
    std::vector<const char*> args;
    Command command;
    bool json, check;
    // The empty string marks a valid command line; command, json and check are compared only then.
    const char* error;  // "" when none
  } cases[] = {
      {{}, Command::kRun, false, false, ""},
      {{"status"}, Command::kStatus, false, false, ""},
      {{"status", "--json"}, Command::kStatus, true, false, ""},
      {{"--windows-dir", "/w", "status", "--check"}, Command::kStatus, false, true, ""},
      {{"check-config", "--drive-root", "/r"}, Command::kCheckConfig, false, false, ""},
      {{"status", "--json", "--check"},
       Command::kStatus,
       true,
       true,
       "--json and --check exclude each other"},
      {{"--json"}, Command::kRun, true, false, "--json belongs to the status subcommand"},
      {{"check-config", "--check"},
       Command::kCheckConfig,
       false,
       true,
       "--check belongs to the status subcommand"},
      {{"status", "status"}, Command::kStatus, false, false, "unknown option: status"},
      {{"status", "check-config"}, Command::kStatus, false, false, "unknown option: check-config"},
  };
  for (const Case& c : cases) {
    CommandLine cl = Parse(c.args);
    std::string words;
    for (const char* a : c.args) words += std::string(a) + " ";
    EXPECT_EQ(cl.error, c.error) << words;
    // !*c.error is true for "", so the parsed fields are checked only for lines that must parse.
    if (!*c.error) {
      EXPECT_EQ(cl.command, c.command) << words;
      EXPECT_EQ(cl.json, c.json) << words;
      EXPECT_EQ(cl.check, c.check) << words;
    }
  }
  // A global option placed before the subcommand still applies.
  EXPECT_EQ(Parse({"--windows-dir", "/w", "status"}).windowsDir, "/w");
}
