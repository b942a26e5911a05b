#include "actions/files/copy_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <fstream>

#include "support/files.hpp"
#include "support/obey_file_permissions.hpp"
#include "support/scratch_file_system.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) % 256);
  return bytes;
}

// A tree with content worth comparing: a large file, an empty one, an empty
// folder, a read-only file and an executable one.
fs::path make_tree(const fs::path& root) {
  write(root / "big.bin", pattern(3 * 1024 * 1024 + 17));
  write(root / "empty.txt", "");
  write(root / "sub" / "deeper" / "note.txt", "hello");
  write(root / "sub" / "run.sh", "#!/bin/sh\n");
  fs::permissions(root / "sub" / "run.sh", fs::perms(0750));
  write(root / "sub" / "locked.txt", "read only");
  fs::permissions(root / "sub" / "locked.txt", fs::perms(0444));
  fs::create_directories(root / "hollow");
  return root;
}

void expect_same_tree(const fs::path& a, const fs::path& b) {
  for (const char* file : {"big.bin", "empty.txt", "sub/deeper/note.txt", "sub/run.sh", "sub/locked.txt"}) {
    EXPECT_EQ(support::read_file(b / file), support::read_file(a / file)) << file;
    EXPECT_EQ(fs::status(b / file).permissions(), fs::status(a / file).permissions()) << file;
  }
  EXPECT_TRUE(fs::is_directory(b / "hollow"));
}

TEST(CopyDirRecursiveTest, CopiesContentAndPermissionBits) {
  support::TempFolder folder;
  const fs::path source = make_tree(folder.path() / "source");
  ASSERT_TRUE(copy_dir_recursive(source, folder.path() / "copy").has_value());
  expect_same_tree(source, folder.path() / "copy");
  ASSERT_TRUE(copy_dir_recursive(source / "big.bin", folder.path() / "big copy.bin").has_value());
  EXPECT_EQ(support::read_file(folder.path() / "big copy.bin"), support::read_file(source / "big.bin"));
}

TEST(CopyDirRecursiveTest, CopiesOntoAnotherFileSystem) {
  support::TempFolder folder;
  fs::create_directories(folder.path() / "other");
  support::ScratchFileSystem other(folder.path() / "other", 64 * 1024 * 1024);
  if (other.folder().empty()) GTEST_SKIP() << other.why();
  const fs::path source = make_tree(folder.path() / "source");
  ASSERT_TRUE(copy_dir_recursive(source, other.folder() / "copy").has_value());
  expect_same_tree(source, other.folder() / "copy");
}

TEST(CopyDirRecursiveTest, NeverReplacesWhatIsThere) {
  support::TempFolder folder;
  write(folder.path() / "a.txt", "new");
  write(folder.path() / "b.txt", "old");
  fs::create_directories(folder.path() / "dir");
  fs::create_directories(folder.path() / "taken");
  for (const char* target : {"b.txt", "taken"}) {
    const auto copied =
        copy_dir_recursive(folder.path() / (target == std::string("b.txt") ? "a.txt" : "dir"), folder.path() / target);
    ASSERT_FALSE(copied.has_value()) << target;
    EXPECT_EQ(copied.error().error.errno_code, EEXIST);
    EXPECT_FALSE(copied.error().target_made);
  }
  EXPECT_EQ(support::read_file(folder.path() / "b.txt"), "old");
}

TEST(CopyDirRecursiveTest, ALinkOrFifoInsideEndsTheCopy) {
  support::TempFolder folder;
  const fs::path source = folder.path() / "source";
  write(source / "a.txt", "a");
  fs::create_symlink("/etc/passwd", source / "link");
  auto copied = copy_dir_recursive(source, folder.path() / "copy");
  ASSERT_FALSE(copied.has_value());
  EXPECT_TRUE(copied.error().target_made);
  EXPECT_FALSE(fs::exists(folder.path() / "copy" / "link"));

  fs::remove(source / "link");
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0644), 0);
  copied = copy_dir_recursive(source, folder.path() / "copy 2");  // would block on reading a FIFO
  ASSERT_FALSE(copied.has_value());
  EXPECT_TRUE(copied.error().target_made);
}

TEST(CopyDirRecursiveTest, AnUnreadableFileFailsTheCopy) {
  support::TempFolder folder;
  const fs::path source = make_tree(folder.path() / "source");
  write(source / "sub" / "secret.txt", "x");
  fs::permissions(source / "sub" / "secret.txt", fs::perms::none);
  support::ObeyFilePermissions obey;
  if (!obey.holds()) GTEST_SKIP() << "permission bits do not bind this thread";
  const auto copied = copy_dir_recursive(source, folder.path() / "copy");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().error.errno_code, EACCES);
  EXPECT_TRUE(copied.error().target_made);

  const auto single = copy_dir_recursive(source / "sub" / "secret.txt", folder.path() / "single");
  ASSERT_FALSE(single.has_value());
  EXPECT_FALSE(single.error().target_made);
  EXPECT_FALSE(fs::exists(folder.path() / "single"));
}

}  // namespace
