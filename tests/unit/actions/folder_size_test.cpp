#include "actions/files/folder_size.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/obey_file_permissions.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

void touch(const fs::path& path, std::size_t size = 0) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << std::string(size, 'x');
}

// A file that claims `size` bytes without taking them up.
void sparse(const fs::path& path, std::uint64_t size) {
  touch(path);
  fs::resize_file(path, size);
}

void files(const fs::path& dir, int count) {
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    const int fd = ::open((dir / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    ::close(fd);
  }
}

TEST(FolderSizeTest, CountsFilesAndBytesOfTheWholeTree) {
  support::TempFolder folder;
  const fs::path root = folder.path() / "tree";
  touch(root / "a.txt", 10);
  touch(root / "sub" / "b.txt", 20);
  touch(root / "sub" / "deeper" / "c.txt", 30);
  fs::create_directories(root / "empty");
  const auto measured = folder_size(root);
  ASSERT_TRUE(measured.has_value());
  EXPECT_EQ(measured->files, 3u);
  EXPECT_EQ(measured->bytes, 60u);

  const auto single = folder_size(root / "a.txt");
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->files, 1u);
  EXPECT_EQ(single->bytes, 10u);
  EXPECT_EQ(folder_size(root / "empty")->files, 0u);
  EXPECT_FALSE(folder_size(root / "missing").has_value());
}

TEST(FolderSizeTest, FiveThousandFilesAndFourGibibytesAreTheLimits) {
  support::TempFolder folder;
  files(folder.path() / "many", 5000);
  ASSERT_TRUE(folder_size(folder.path() / "many").has_value());
  files(folder.path() / "many" / "one more", 1);
  EXPECT_FALSE(folder_size(folder.path() / "many").has_value());

  sparse(folder.path() / "big" / "half", COPY_MAX_BYTES / 2);
  sparse(folder.path() / "big" / "other half", COPY_MAX_BYTES / 2);
  ASSERT_TRUE(folder_size(folder.path() / "big").has_value());
  EXPECT_EQ(folder_size(folder.path() / "big")->bytes, COPY_MAX_BYTES);
  sparse(folder.path() / "big" / "one byte", 1);
  EXPECT_FALSE(folder_size(folder.path() / "big").has_value());
}

TEST(FolderSizeTest, ALinkAnywhereInsideOrAnUnreadableFolderRefusesTheTree) {
  support::TempFolder folder;
  const fs::path root = folder.path() / "tree";
  touch(root / "deep" / "down" / "file");
  fs::create_symlink("file", root / "deep" / "down" / "link");
  EXPECT_FALSE(folder_size(root).has_value());
  fs::remove(root / "deep" / "down" / "link");
  fs::create_directory_symlink(folder.path(), root / "loop");
  EXPECT_FALSE(folder_size(root).has_value());
  fs::remove(root / "loop");
  ASSERT_TRUE(folder_size(root).has_value());

  // A link given itself is measured as what it is, one entry.
  fs::create_symlink(root, folder.path() / "to-tree");
  EXPECT_EQ(folder_size(folder.path() / "to-tree")->files, 1u);

  ::chmod((root / "deep").c_str(), 0);
  support::ObeyFilePermissions obey;
  if (obey.holds()) {
    EXPECT_FALSE(folder_size(root).has_value());
  }
  ::chmod((root / "deep").c_str(), 0755);
}

}  // namespace
