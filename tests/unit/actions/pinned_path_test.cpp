#include "actions/pinned_path.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/results.hpp"
#include "support/files.hpp"
#include "support/place_folders.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::swap_for_link;
using support::touch;

namespace {

class PinnedPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlaceFolders::get().clear();
    home_ = PlaceFolders::get().home();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    touch(docs_ / "report.txt", "report");
    touch(docs_ / "other.txt", "other");
    touch(docs_ / "sub" / "note.txt", "note");
    fs::create_symlink(docs_ / "report.txt", docs_ / "link.txt");
    touch(home_ / ".ssh" / "id_rsa", "key");
    touch(elsewhere_.path() / "secret.txt", "secret");
    touch(elsewhere_.path() / "note.txt", "elsewhere");
  }

  // The documents folder as a path in the home place.
  std::string in_home(const std::string& path) const { return docs_.filename().string() + "/" + path; }

  support::TempFolder elsewhere_;
  fs::path home_, docs_;
};

// Whatever another program does to the names while the question is open, the second
// look refuses with the code the rules give, with "not_found" when the name now stands
// for something else inside the place, and with the caller's code when it is gone.
TEST_F(PinnedPathTest, ASecondLookRefusesWhatTheNameNowLeadsTo) {
  const struct {
    const char* what;
    const char* place;
    std::string path;
    std::function<void()> meanwhile;
    const char* code;  // none: still what was checked
  } cases[] = {
      {"file for a link out", "documents", "report.txt",
       [&] { swap_for_link(docs_ / "report.txt", elsewhere_.path() / "secret.txt"); }, "outside"},
      {"file for a link to a key", "home", in_home("report.txt"),
       [&] { swap_for_link(docs_ / "report.txt", home_ / ".ssh" / "id_rsa"); }, "hidden"},
      {"folder on the way for a link out", "documents", "sub/note.txt",
       [&] { swap_for_link(docs_ / "sub", elsewhere_.path()); }, "outside"},
      {"file for another file", "documents", "report.txt",
       [&] { fs::rename(docs_ / "other.txt", docs_ / "report.txt"); }, "not_found"},
      {"file for a link to itself", "documents", "report.txt",
       [&] { swap_for_link(docs_ / "report.txt", docs_ / "report.txt.before"); }, "not_found"},
      {"folder on the way for another folder with the same file", "documents", "sub/note.txt",
       [&] {
         fs::rename(docs_ / "sub", docs_ / "sub.before");
         fs::create_directories(docs_ / "sub");
         fs::create_hard_link(docs_ / "sub.before" / "note.txt", docs_ / "sub" / "note.txt");
       },
       "not_found"},
      {"file gone", "documents", "report.txt", [&] { fs::remove(docs_ / "report.txt"); }, "write_failed"},
      {"folder on the way gone", "documents", "sub/note.txt", [&] { fs::remove_all(docs_ / "sub"); }, "write_failed"},
      {"file for a dangling link", "documents", "report.txt",
       [&] { swap_for_link(docs_ / "report.txt", docs_ / "missing.txt"); }, "not_found"},
      {"link turned elsewhere inside", "documents", "link.txt",
       [&] {
         fs::remove(docs_ / "link.txt");
         fs::create_symlink(docs_ / "other.txt", docs_ / "link.txt");
       },
       "not_found"},
      {"folder on the way for another folder", "documents", "sub/note.txt",
       [&] {
         fs::rename(docs_ / "sub", docs_ / "sub.before");
         touch(docs_ / "sub" / "note.txt", "note");
       },
       "not_found"},
      {"place folder for a link out", "documents", "", [&] { swap_for_link(docs_, elsewhere_.path()); }, "not_found"},
      {"nothing", "documents", "sub/note.txt", [] {}, nullptr},
      {"link inside left alone", "documents", "link.txt", [] {}, nullptr},
  };
  for (const auto& c : cases) {
    SetUp();
    auto pinned = PinnedPath::pin(c.place, c.path);
    ASSERT_TRUE(pinned) << c.what << ": " << pinned.error().detail;
    c.meanwhile();
    const auto refused = pinned->recheck(CODE_WRITE_FAILED);
    if (!c.code) {
      EXPECT_FALSE(refused) << c.what << ": " << refused->detail;
      continue;
    }
    ASSERT_TRUE(refused) << c.what;
    EXPECT_EQ(refused->status, "failed") << c.what;
    EXPECT_EQ(refused->detail, c.code) << c.what;
  }
}

// The held paths keep leading to what was checked after the names were swapped.
TEST_F(PinnedPathTest, HeldPathsLeadToWhatWasChecked) {
  auto file = PinnedPath::pin("documents", "sub/note.txt");
  auto link = PinnedPath::pin("documents", "link.txt");
  ASSERT_TRUE(file && link);
  swap_for_link(docs_ / "sub", elsewhere_.path());
  fs::remove(docs_ / "link.txt");
  fs::create_symlink(docs_ / "other.txt", docs_ / "link.txt");

  EXPECT_EQ(support::read_file(file->held_target()), "note");
  EXPECT_EQ(support::read_file(file->held_entry()), "note");
  EXPECT_EQ(support::entry_names(file->held_folder()), std::vector<std::string>{"note.txt"});
  EXPECT_EQ(support::read_file(link->held_target()), "report");
  // The entry of a link is the link itself, in the folder that holds it.
  EXPECT_TRUE(fs::is_symlink(link->held_entry()));
  EXPECT_EQ(link->resolved().display, "Documents/link.txt");
}

TEST_F(PinnedPathTest, RefusesAsTheRulesDoBeforeHoldingAnything) {
  fs::create_directory_symlink(elsewhere_.path(), docs_ / "out");
  const struct {
    const char* place;
    const char* path;
    const char* code;
  } cases[] = {
      {"documents", "out/secret.txt", "outside"},
      {"home", ".ssh/id_rsa", "hidden"},
      {"documents", "gone.txt", "not_found"},
      {"nowhere", "x", "unknown_place"},
  };
  for (const auto& c : cases) {
    auto pinned = PinnedPath::pin(c.place, c.path);
    ASSERT_FALSE(pinned) << c.path;
    EXPECT_EQ(pinned.error().detail, c.code) << c.path;
  }
}

TEST_F(PinnedPathTest, OpenWithoutLinksRefusesALinkAnywhereOnTheWay) {
  fs::create_directory_symlink(docs_ / "sub", docs_ / "sublink");
  EXPECT_TRUE(open_without_links(docs_ / "sub" / "note.txt", O_RDONLY).valid());
  EXPECT_TRUE(open_without_links(docs_, O_PATH | O_DIRECTORY).valid());
  EXPECT_FALSE(open_without_links(docs_ / "sublink" / "note.txt", O_RDONLY).valid());
  EXPECT_FALSE(open_without_links(docs_ / "link.txt", O_RDONLY).valid());
  EXPECT_FALSE(open_without_links(docs_ / "link.txt", O_PATH).valid());
}

}  // namespace
