#include "core/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(root_);
  }
  static std::string read(const fs::path& path) { return support::read_file(path).value_or(""); }
  static mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  std::set<std::string> entries(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  support::TempFolder temp_;
  fs::path root_;
  mode_t old_umask_ = 022;
};

TEST_F(AtomicFileTest, CreatesParentsAndAppliesTheModeBeforeTheUmask) {
  struct Case {
    mode_t mode, expected;
  } cases[] = {{0600, 0600}, {0644, 0644}, {0666, 0644}, {0400, 0400}};
  for (const auto& c : cases) {
    const fs::path target = root_ / ("m" + std::to_string(c.mode)) / "a" / "file";
    ASSERT_TRUE(write_file_atomic(target, "content", c.mode));
    EXPECT_EQ(read(target), "content");
    EXPECT_EQ(mode_of(target), c.expected) << std::oct << c.mode;
    EXPECT_EQ(mode_of(target.parent_path()), 0755u) << "folders are made 0777 before the umask";
    EXPECT_EQ(entries(target.parent_path()), std::set<std::string>{"file"});
  }
}

TEST_F(AtomicFileTest, ReplacesTheFileItselfNotWhatALinkPointsTo) {
  const fs::path target = root_ / "device.json";
  const fs::path elsewhere = root_ / "elsewhere";
  std::ofstream(elsewhere) << "keep";
  fs::create_symlink(elsewhere, target);
  ASSERT_TRUE(write_file_atomic(target, "new", 0600));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(read(elsewhere), "keep");

  // An existing, wider file gets the new mode too.
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(write_file_atomic(target, "", 0600));
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(AtomicFileTest, FailureLeavesTheTargetAndNoTemporaryFile) {
  const fs::path blocker = root_ / "plain";
  std::ofstream(blocker) << "x";
  EXPECT_FALSE(write_file_atomic(blocker / "child", "data", 0600)) << "parent is a regular file";
  EXPECT_EQ(read(blocker), "x");

  const fs::path folder_target = root_ / "taken";
  fs::create_directories(folder_target / "inside");
  EXPECT_FALSE(write_file_atomic(folder_target, "data", 0600)) << "target is a non-empty folder";
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));
  EXPECT_EQ(entries(root_), (std::set<std::string>{"plain", "taken"}));

  EXPECT_FALSE(write_file_atomic("", "data", 0600));
  EXPECT_FALSE(write_file_atomic(root_ / "", "data", 0600));
}

TEST_F(AtomicFileTest, ReadersNeverSeeAPartialFile) {
  const fs::path target = root_ / "state.json";
  const std::string first(100000, 'a');
  const std::string second(70000, 'b');
  ASSERT_TRUE(write_file_atomic(target, first, 0644));

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load() || reads.load() == 0) {
      std::string seen = read(target);
      EXPECT_TRUE(seen == first || seen == second) << "partial file of " << seen.size() << " bytes";
      reads.fetch_add(1);
    }
  });
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(write_file_atomic(target, i % 2 ? first : second, 0644));
  done.store(true);
  reader.join();
  EXPECT_EQ(read(target), first);
  EXPECT_EQ(entries(root_), std::set<std::string>{"state.json"});
}

}  // namespace
