#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/window_state_file.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;

fs::path scratch_dir() {
  auto dir = fs::temp_directory_path() / ("shell-window-state-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string read(const fs::path& file) { return support::read_file(file).value_or(""); }

const shell::SavedWindowState MAIN{1200, 820, 40, 60, true, false, false};
const shell::SavedWindowState OTHER{720, 820, -300, 10, false, true, true};

TEST(WindowStateFile, RoundTripsEveryField) {
  shell::WindowStateMap states{{"main", MAIN}, {"permissions", OTHER}};
  EXPECT_EQ(shell::parse_window_states(shell::serialize_window_states(states)), states);
}

TEST(WindowStateFile, KeepsNoVisibility) {
  auto text = shell::serialize_window_states({{"main", MAIN}});
  EXPECT_EQ(text.find("visible"), std::string::npos) << text;
}

TEST(WindowStateFile, DropsWhatItCannotTrust) {
  const std::string good =
      R"({"width":10,"height":20,"x":1,"y":2,"maximized":false,"decorated":true,"fullscreen":false})";
  struct Case {
    const char* name;
    std::string text;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {"valid", R"({"a":)" + good + "}", 1},
      {"not json", "{\"a\":", 0},
      {"array", "[" + good + "]", 0},
      {"entry not an object", R"({"a":5,"b":)" + good + "}", 1},
      {"missing field", R"({"a":{"width":10,"height":20,"x":1,"y":2,"maximized":false,"decorated":true}})", 0},
      {"wrong type",
       R"({"a":{"width":"10","height":20,"x":1,"y":2,"maximized":false,"decorated":true,"fullscreen":false}})", 0},
      {"zero size",
       R"({"a":{"width":0,"height":20,"x":1,"y":2,"maximized":false,"decorated":true,"fullscreen":false}})", 0},
      {"absurd size",
       R"({"a":{"width":99999999,"height":20,"x":1,"y":2,"maximized":false,"decorated":true,"fullscreen":false}})", 0},
      {"float position",
       R"({"a":{"width":10,"height":20,"x":1.5,"y":2,"maximized":false,"decorated":true,"fullscreen":false}})", 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::parse_window_states(c.text).size(), c.entries) << c.name;
}

TEST(WindowStateFile, SaveReplacesWholeFileAndLeavesNoTemporaries) {
  auto dir = scratch_dir();
  auto file = dir / ".window-state.json";
  {
    std::ofstream old(file);
    old << std::string(100000, 'x');  // longer than the new content: no tail may remain
  }
  ASSERT_TRUE(shell::save_window_states(file, {{"main", MAIN}}));
  EXPECT_EQ(shell::parse_window_states(read(file)), (shell::WindowStateMap{{"main", MAIN}}));
  std::vector<fs::path> entries(fs::directory_iterator(dir), fs::directory_iterator{});
  EXPECT_EQ(entries, std::vector<fs::path>{file});
  EXPECT_EQ(shell::load_window_states(file), (shell::WindowStateMap{{"main", MAIN}}));
  fs::remove_all(dir);
}

TEST(WindowStateFile, MissingFolderFailsWithoutCreatingIt) {
  auto dir = scratch_dir();
  auto file = dir / "gone" / ".window-state.json";
  EXPECT_FALSE(shell::save_window_states(file, {{"main", MAIN}}));
  EXPECT_FALSE(fs::exists(dir / "gone"));
  EXPECT_TRUE(shell::load_window_states(file).empty());
  fs::remove_all(dir);
}

}  // namespace
