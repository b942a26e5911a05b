#include "app/autostart.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/files.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("autostart-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    ::unsetenv("APPIMAGE");
    entry_ = root_ / "autostart" / "app.lumva.desktop.desktop";
  }
  void TearDown() override {
    ::unsetenv("APPIMAGE");
    fs::remove_all(root_);
  }
  void write_entry(const std::string& text) {
    fs::create_directories(entry_.parent_path());
    std::ofstream(entry_) << text;
  }
  std::string read_entry() { return support::read_file(entry_).value_or(""); }

  fs::path root_;
  fs::path entry_;
};

TEST(AutostartEscape, EscapesOnlyTheFourShellCharacters) {
  struct Case {
    std::string path, escaped;
  } cases[] = {
      {"/usr/bin/lumva-desktop", "/usr/bin/lumva-desktop"},
      {"/home/a b/Lumva App", "/home/a b/Lumva App"},
      {"/x/\"q\"", "/x/\\\"q\\\""},
      {"/x/$HOME", "/x/\\$HOME"},
      {"/x/back\\slash", "/x/back\\\\slash"},
      {"/x/`id`", "/x/\\`id\\`"},
      {"/x/'single'", "/x/'single'"},
      {"/x/\xff", "/x/\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_exec_path(c.path), c.escaped) << c.path;
}

TEST_F(AutostartTest, EnablingWritesTheSevenLinesForTheRunningProgram) {
  ASSERT_TRUE(set_autostart(true));
  auto self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(read_entry(), "[Desktop Entry]\nType=Application\nName=Lumva\nExec=\"" + self +
                              "\" --autostart\nIcon=lumva-desktop\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(autostart_enabled());
}

TEST_F(AutostartTest, AppImageIsUsedOnlyWhenItIsARegularFile) {
  auto image = root_ / "Lumva $1.AppImage";
  std::ofstream(image) << "x";
  ::setenv("APPIMAGE", image.c_str(), 1);
  ASSERT_TRUE(set_autostart(true));
  EXPECT_NE(read_entry().find("Exec=\"" + (root_ / "Lumva \\$1.AppImage").string() + "\" --autostart\n"),
            std::string::npos);

  auto self = fs::read_symlink("/proc/self/exe").string();
  for (const auto& not_a_file : {root_ / "missing.AppImage", root_}) {
    ::setenv("APPIMAGE", not_a_file.c_str(), 1);
    ASSERT_TRUE(set_autostart(true));
    EXPECT_NE(read_entry().find("Exec=\"" + self + "\""), std::string::npos) << not_a_file;
  }
}

TEST_F(AutostartTest, SwitchOffLinesAreMatchedTrimmedAndCaseSensitive) {
  struct Case {
    std::string text;
    bool enabled;
  } cases[] = {
      {"", true},
      {"[Desktop Entry]\nExec=foo\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\n   Hidden=true  \r\n", false},
      {"[Desktop Entry]\nHidden=True\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false", false},
      {"[Desktop Entry]\n\tX-GNOME-Autostart-enabled=false\t\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=FALSE\n", true},
      {"[Desktop Entry]\nHidden = true\n", true},
  };
  for (const auto& c : cases) {
    write_entry(c.text);
    EXPECT_EQ(autostart_enabled(), c.enabled) << c.text;
  }
}

TEST_F(AutostartTest, EnablingReplacesAnEntryThatSwitchedItselfOff) {
  write_entry("[Desktop Entry]\nHidden=true\n");
  ASSERT_FALSE(autostart_enabled());
  ASSERT_TRUE(set_autostart(true));
  EXPECT_EQ(read_entry().find("Hidden"), std::string::npos);
  EXPECT_TRUE(autostart_enabled());
}

TEST_F(AutostartTest, DisablingRemovesTheEntryAndSucceedsWithoutOne) {
  EXPECT_FALSE(autostart_enabled());
  EXPECT_TRUE(set_autostart(false));
  ASSERT_TRUE(set_autostart(true));
  EXPECT_TRUE(set_autostart(false));
  EXPECT_FALSE(fs::exists(entry_));
  EXPECT_FALSE(autostart_enabled());
}

TEST_F(AutostartTest, AnEntryThatCannotBeRemovedReportsFailure) {
  // A non-empty folder in the entry's place cannot be unlinked, even by root.
  fs::create_directories(entry_ / "inner");
  EXPECT_FALSE(set_autostart(false));
  EXPECT_TRUE(fs::exists(entry_));
  EXPECT_FALSE(autostart_enabled());
}

TEST_F(AutostartTest, EnablingFailsWhenTheFolderCannotBeCreated) {
  std::ofstream(root_ / "autostart") << "a file where the folder belongs";
  EXPECT_FALSE(set_autostart(true));
}

}  // namespace
