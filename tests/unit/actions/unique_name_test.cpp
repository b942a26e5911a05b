#include "actions/unique_name.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

void touch(const fs::path& path, const std::string& content = {}) { std::ofstream(path) << content; }

// The claim the copy and the download make: a new file, never an existing one.
std::expected<void, ClaimFailure> create_exclusive(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(ClaimFailure::of(glib::Error::from_errno("create " + path.string(), errno)));
  ::close(fd);
  return {};
}

std::string pid_name(const std::string& stem, const std::string& extension) {
  return stem + " (" + std::to_string(::getpid()) + ")" + extension;
}

TEST(UniqueTargetNameTest, NumbersBeforeTheLastDotUnlessItComesFirst) {
  support::TempFolder folder;
  const fs::path dir = folder.path();
  EXPECT_EQ(unique_target_name(dir, "Bericht.pdf"), dir / "Bericht.pdf");
  touch(dir / "Bericht.pdf");
  touch(dir / "Bericht (2).pdf");
  EXPECT_EQ(unique_target_name(dir, "Bericht.pdf"), dir / "Bericht (3).pdf");
  touch(dir / "archive.tar.gz");
  EXPECT_EQ(unique_target_name(dir, "archive.tar.gz"), dir / "archive.tar (2).gz");
  touch(dir / ".profile");
  EXPECT_EQ(unique_target_name(dir, ".profile"), dir / ".profile (2)");
  touch(dir / "Makefile");
  EXPECT_EQ(unique_target_name(dir, "Makefile"), dir / "Makefile (2)");
  fs::create_directory(dir / "Ordner");
  EXPECT_EQ(unique_target_name(dir, "Ordner"), dir / "Ordner (2)");
}

TEST(UniqueTargetNameTest, ANameTakenMeanwhileIsSkippedNeverOverwritten) {
  support::TempFolder folder;
  const fs::path dir = folder.path();
  touch(dir / "a.txt", "first");
  // Another program creates the free name just before the claim.
  int calls = 0;
  const auto claimed = claim_free_name(dir, "a.txt", [&](const fs::path& candidate) {
    if (++calls == 1) touch(candidate, "theirs");
    return create_exclusive(candidate);
  });
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(*claimed, dir / "a (3).txt");
  EXPECT_EQ(support::read_file(dir / "a (2).txt"), "theirs");
  EXPECT_EQ(support::read_file(dir / "a.txt"), "first");

  // A dangling link is a taken name too: creating through it would write elsewhere.
  fs::create_symlink(dir / "nowhere" / "x", dir / "b.txt");
  const auto past_link = claim_free_name(dir, "b.txt", create_exclusive);
  ASSERT_TRUE(past_link.has_value());
  EXPECT_EQ(*past_link, dir / "b (2).txt");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(UniqueTargetNameTest, AfterAllNumbersTheProcessIdNameIsClaimedTheSameWay) {
  support::TempFolder folder;
  const fs::path dir = folder.path();
  touch(dir / "n.txt");
  for (int n = 2; n <= 9999; ++n) touch(dir / ("n (" + std::to_string(n) + ").txt"));
  EXPECT_EQ(unique_target_name(dir, "n.txt"), dir / pid_name("n", ".txt"));

  const fs::path pid_path = dir / pid_name("n", ".txt");
  if (::getpid() > 9999) {
    const auto claimed = claim_free_name(dir, "n.txt", create_exclusive);
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(*claimed, pid_path);
  }
  // Taken as well (a small process id names one of the numbered files): refused,
  // and what lies there stays as it was.
  std::ofstream(pid_path) << "kept";
  const auto again = claim_free_name(dir, "n.txt", create_exclusive);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().taken());
  EXPECT_EQ(again.error().error.errno_code, EEXIST);
  EXPECT_EQ(support::read_file(pid_path), "kept");
}

TEST(UniqueTargetNameTest, AnotherErrorStopsAtOnce) {
  support::TempFolder folder;
  int calls = 0;
  const auto claimed = claim_free_name(folder.path(), "x", [&](const fs::path&) {
    ++calls;
    const glib::Error refused = glib::Error::from_errno("create", EACCES);
    return std::expected<void, ClaimFailure>(std::unexpected(ClaimFailure::of(refused)));
  });
  ASSERT_FALSE(claimed.has_value());
  EXPECT_FALSE(claimed.error().taken());
  EXPECT_EQ(claimed.error().error.errno_code, EACCES);
  EXPECT_EQ(calls, 1);
}

// A claim that made the name and then failed inside it (an EEXIST deep in a copy,
// say) is no taken name: the claim stops there and keeps the cause.
TEST(UniqueTargetNameTest, AFailureInsideAClaimedNameStopsWithItsCause) {
  support::TempFolder folder;
  int calls = 0;
  const auto claimed = claim_free_name(folder.path(), "x", [&](const fs::path& candidate) {
    ++calls;
    fs::create_directory(candidate);
    const glib::Error inside = glib::Error::from_errno("create " + (candidate / "a").string(), EEXIST);
    return std::expected<void, ClaimFailure>(std::unexpected(ClaimFailure::failed(inside)));
  });
  ASSERT_FALSE(claimed.has_value());
  EXPECT_FALSE(claimed.error().taken());
  EXPECT_EQ(claimed.error().error.errno_code, EEXIST);
  EXPECT_EQ(claimed.error().error.operation, "create " + (folder.path() / "x" / "a").string());
  EXPECT_EQ(calls, 1);
}

}  // namespace
