#include "core/log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/files.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string read(const fs::path& path) { return support::read_file(path).value_or(""); }

fs::path make_temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "log-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// LOG_PATH can be set once per process, so every test shares one file.
const fs::path& shared_log() {
  static const fs::path path = [] {
    fs::path folder = make_temp_folder();
    set_log_path(folder / "lumva.log");
    return folder / "lumva.log";
  }();
  return path;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = shared_log();
    fs::create_directories(log_.parent_path());
    fs::remove(log_);
  }
  static void TearDownTestSuite() { fs::remove_all(shared_log().parent_path()); }
  fs::path log_;
};

// Runs in a fresh process (death tests re-execute the binary in this style), so
// LOG_PATH has never been set there.
TEST(LogWithoutPath, WritesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const fs::path folder = make_temp_folder();
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        fs::current_path(folder);
        bool unset = !log_path().has_value();
        log_line("start 1.0.3 packaged=false");
        bool empty = fs::is_empty(folder);
        fs::remove_all(folder);
        std::exit(unset && empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(LogTest, PathIsSetOnlyOnce) {
  const fs::path other = log_.parent_path() / "other.log";
  set_log_path(other);
  set_log_path("");
  EXPECT_EQ(log_path(), log_);
  log_line("hello");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(log_));
}

TEST_F(LogTest, LineIsSecondsBlankTextNewline) {
  const long long before = now_seconds();
  log_line("pair ok");
  log_line("text with  two blanks and ü");
  const long long after = now_seconds();

  std::istringstream lines(read(log_));
  const std::regex shape(R"((\d+) (.*))");
  const std::string texts[] = {"pair ok", "text with  two blanks and ü"};
  for (const auto& text : texts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const long long seconds = std::stoll(match[1]);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(match[2], text);
  }
  EXPECT_TRUE(read(log_).ends_with("\n"));
}

TEST_F(LogTest, FileLargerThanTheLimitStartsAfresh) {
  struct Case {
    std::uintmax_t size;
    bool kept;
  } cases[] = {{262145, false}, {262144, true}, {1000000, false}, {0, true}};
  for (const auto& c : cases) {
    const std::string old(c.size, '#');
    std::ofstream(log_, std::ios::binary | std::ios::trunc) << old;
    log_line("next");
    const std::string now = read(log_);
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(now.ends_with(" next\n"));
    if (c.kept) {
      EXPECT_TRUE(now.starts_with(old));
      EXPECT_EQ(std::count(now.begin() + static_cast<long>(old.size()), now.end(), '\n'), 1);
    } else {
      EXPECT_EQ(now.find('#'), std::string::npos);
      EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1);
    }
  }
}

TEST_F(LogTest, NewFileIsCreatedReadableAndWritableForAllBeforeTheUmask) {
  const mode_t old = ::umask(0);
  log_line("created");
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(log_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
}

TEST_F(LogTest, MissingFolderIsIgnored) {
  fs::remove_all(log_.parent_path());
  log_line("nowhere to go");
  EXPECT_FALSE(fs::exists(log_.parent_path()));
}

TEST_F(LogTest, LinesFromManyThreadsNeverMix) {
  constexpr int THREADS = 8;
  constexpr int LINES = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < LINES; ++i) {
        log_line("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(80, 'a' + t));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(read(log_));
  const std::regex shape(R"(\d+ thread (\d) line (\d+) ([a-h])\3{79})");
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    EXPECT_EQ(match[3].str()[0], 'a' + std::stoi(match[1]));
    seen.insert(match[1].str() + "/" + match[2].str());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(THREADS * LINES));
}

}  // namespace
