#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "linux/rename_no_replace.hpp"
#include "support/files.hpp"
#include "support/scratch_file_system.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The errno a rename failed with, 0 when it succeeded.
int errno_of(const glib::Result<>& renamed) { return renamed ? 0 : renamed.error().errno_code; }

bool is_there(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }

// Moves and downloads give their files a final name with this call: whatever holds
// the name already, even a link to nowhere, stays as it was.
TEST(RenameNoReplace, NeverReplacesWhatHoldsTheName) {
  const struct {
    const char* label;
    std::function<void(const fs::path& to)> taken_by;  // empty: the name is free
    int error;
  } cases[] = {
      {"free name", nullptr, 0},
      {"a file", [](const fs::path& to) { write(to, "old"); }, EEXIST},
      {"an empty folder", [](const fs::path& to) { fs::create_directory(to); }, EEXIST},
      {"a link to nowhere", [](const fs::path& to) { fs::create_symlink(to.parent_path() / "gone", to); }, EEXIST},
      {"a link to a file",
       [](const fs::path& to) {
         write(to.parent_path() / "elsewhere", "old");
         fs::create_symlink(to.parent_path() / "elsewhere", to);
       },
       EEXIST},
  };
  for (const auto& c : cases) {
    support::TempFolder folder;
    const fs::path from = folder.path() / "from", to = folder.path() / "to";
    write(from, "new");
    if (c.taken_by) c.taken_by(to);
    const fs::file_type before = fs::symlink_status(to).type();

    EXPECT_EQ(errno_of(desktop::rename_no_replace(from, to)), c.error) << c.label;
    if (c.error == 0) {
      EXPECT_FALSE(is_there(from)) << c.label;
      EXPECT_EQ(support::read_file(to), "new") << c.label;
    } else {
      EXPECT_EQ(support::read_file(from), "new") << c.label;
      EXPECT_EQ(fs::symlink_status(to).type(), before) << c.label;
      if (fs::exists(to)) {
        EXPECT_NE(support::read_file(to), "new") << c.label;
      }
    }
  }
}

TEST(RenameNoReplace, FoldersMoveAndOtherFailuresComeBackAsTheirErrno) {
  support::TempFolder folder;
  fs::create_directories(folder.path() / "album" / "inside");
  EXPECT_EQ(errno_of(desktop::rename_no_replace(folder.path() / "album", folder.path() / "moved")), 0);
  EXPECT_TRUE(fs::is_directory(folder.path() / "moved" / "inside"));
  EXPECT_EQ(errno_of(desktop::rename_no_replace(folder.path() / "missing", folder.path() / "x")), ENOENT);
  EXPECT_FALSE(is_there(folder.path() / "x"));

  // Across file systems the caller copies instead; nothing moved meanwhile.
  support::ScratchFileSystem other(folder.path() / "moved" / "inside", 1024 * 1024);
  if (other.folder().empty()) GTEST_SKIP() << other.why();
  write(folder.path() / "file", "stays");
  EXPECT_EQ(errno_of(desktop::rename_no_replace(folder.path() / "file", other.folder() / "file")), EXDEV);
  EXPECT_EQ(support::read_file(folder.path() / "file"), "stays");
  EXPECT_FALSE(is_there(other.folder() / "file"));
}

}  // namespace
