// The window as a module: the program links no Qt, maps it only when it opens a window, and
// without the module beside it says so and runs headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/controller_under_test.h"
#include "tests/support/outside_programs.h"

namespace {

// The program's memory map: which files it has mapped.
std::string Maps(pid_t pid) {
  return ReadFileText("/proc/" + std::to_string(pid) + "/maps");
}

std::string ModuleBesideTheProgram() {
  return std::filesystem::path(ProgramUnderTest()).parent_path() / "dedurevad_window.so";
}

TEST(WindowModuleE2eTest, TheProgramLinksNoQt) {
  const std::string libraries = CommandOutput(std::string("ldd ") + ProgramUnderTest());
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}

struct WindowCase {
  const char* name;
  bool headless;        // --headless given
  const char* display;  // QT_QPA_PLATFORM ("" for no display at all)
  bool module;          // the window module beside the program
  bool window;          // the window opens: module and Qt mapped
  const char* said;     // a line on stderr
};

const WindowCase kWindowCases[] = {
    {"NoDisplay", false, "", true, false, "running headless"},
    {"HeadlessWithADisplay", true, "offscreen", true, false, "running headless"},
    {"DisplayAndModule", false, "offscreen", true, true, "running with a window"},
    {"DisplayWithoutModule", false, "offscreen", false, false,
     "no window: the window module cannot be loaded"},
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowModuleCaseTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowModuleCaseTest, QtIsMappedOnlyWhenTheWindowOpens) {
  const WindowCase& c = GetParam();
  if (c.module && c.window && !std::filesystem::exists(ModuleBesideTheProgram()))
    GTEST_SKIP() << "built without the window";
  ControllerUnderTest controller("WINMOD");
  ControllerUnderTest::StartOptions options;
  options.headless = c.headless;
  options.extraEnv = {"DISPLAY=", "WAYLAND_DISPLAY=", std::string("QT_QPA_PLATFORM=") + c.display};
  if (!c.module) {
    // The same program alone in a directory of its own: no module beside it.
    std::filesystem::create_directories(controller.Dir("bare"));
    options.program = controller.Dir("bare/dedurevad");
    std::filesystem::copy_file(ProgramUnderTest(), options.program);
  }
  ASSERT_TRUE(controller.Start(options)) << controller.Output();
  const std::string maps = Maps(controller.process().pid());
  EXPECT_EQ(maps.find("dedurevad_window.so") != std::string::npos, c.window) << maps;
  EXPECT_EQ(maps.find("libQt6") != std::string::npos, c.window) << maps;
  EXPECT_EQ(controller.Stop(), 0);
  EXPECT_NE(controller.Output().find(c.said), std::string::npos) << controller.Output();
  if (!c.module) {
    EXPECT_NE(controller.Output().find("; running headless\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WindowModuleCaseTest, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
