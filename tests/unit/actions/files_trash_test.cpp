#include "actions/files/files_trash.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "linux/trash_path.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/files.hpp"
#include "support/place_folders.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::swap_for_link;
using support::touch;

namespace {

class TrashTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    trash_ = fs::path(g_get_user_data_dir()) / "Trash";
    // The trash must lie in the private home, or the test would fill the caller's.
    ASSERT_EQ(trash_.native().rfind(PlaceFolders::get().home().native(), 0), 0u) << trash_;
  }

  ActionResult run(const std::string& path) {
    const Json args{{"place", "documents"}, {"path", path}};
    return action_trash_file(job("trash_file", "t1", args), args);
  }

  fs::path docs_, trash_;
};

TEST_F(TrashTest, FileAndFolderGoToTheTrashWithTheirOwnWord) {
  touch(docs_ / "old.txt", "old");
  touch(docs_ / "Old folder" / "inside.txt", "inside");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult file = run("old.txt");
  ASSERT_EQ(file.status, "done") << file.detail;
  EXPECT_TRUE(file.data->is_null());
  EXPECT_EQ(file.detail, "");
  support::LanguageOverride german("de");
  const ActionResult folder = run("Old folder");
  ASSERT_EQ(folder.status, "done") << folder.detail;

  EXPECT_FALSE(fs::exists(docs_ / "old.txt"));
  EXPECT_FALSE(fs::exists(docs_ / "Old folder"));
  EXPECT_TRUE(fs::exists(trash_ / "files" / "old.txt"));
  EXPECT_TRUE(fs::exists(trash_ / "files" / "Old folder" / "inside.txt"));
  EXPECT_TRUE(fs::exists(trash_ / "info" / "old.txt.trashinfo"));
  ASSERT_EQ(script.questions().size(), 2u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to move the file “Documents/old.txt” to the recycle bin.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);
  EXPECT_EQ(script.questions()[1].text, "Lumva möchte den Ordner „Dokumente/Old folder“ in den Papierkorb legen.");
}

TEST_F(TrashTest, EnglishFolderAndGermanFileWords) {
  fs::create_directories(docs_ / "Keep");
  touch(docs_ / "keep.txt");
  ScriptedConsent script({}, Reply::closed());
  consent_ = script.hooks();
  EXPECT_EQ(run("Keep").status, "declined");
  support::LanguageOverride german("de");
  EXPECT_EQ(run("keep.txt").status, "declined");
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to move the folder “Documents/Keep” to the recycle bin.");
  EXPECT_EQ(script.questions()[1].text, "Lumva möchte die Datei „Dokumente/keep.txt“ in den Papierkorb legen.");
  EXPECT_TRUE(fs::exists(docs_ / "Keep"));
  EXPECT_TRUE(fs::exists(docs_ / "keep.txt"));
}

TEST_F(TrashTest, ThePlaceItselfAndBadPathsAreRefusedWithoutAQuestion) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const char* path : {"", "/", " / "}) {
    const ActionResult result = run(path);
    EXPECT_EQ(result.detail, "outside") << path;
  }
  EXPECT_EQ(run("missing.txt").detail, "not_found");
  EXPECT_EQ(run("../Music").detail, "outside");
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(fs::is_directory(docs_));
}

TEST_F(TrashTest, TrashThatCannotBeWrittenGivesTrashFailed) {
  // The log is one file for the whole process; only this test sets it.
  const fs::path log_file = PlaceFolders::get().home() / "lumva.log";
  set_log_path(log_file);
  touch(docs_ / "stays.txt", "stays");
  fs::create_directories(trash_.parent_path());
  touch(trash_, "not a folder");  // GIO cannot make its folders here
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("stays.txt");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "trash_failed");
  EXPECT_TRUE(fs::exists(docs_ / "stays.txt"));
  // GIO's own words for why reach the log; the file's content never does.
  const std::string log = support::read_file(log_file).value_or("");
  EXPECT_NE(log.find(" failed: move to the trash: "), std::string::npos) << log;
  EXPECT_EQ(log.find("stays\n"), std::string::npos) << log;
}

TEST(TrashPath, LinkGoesToTheTrashNotWhatItPointsTo) {
  auto& folders = PlaceFolders::get();
  folders.clear();
  const fs::path docs = folders.dir("DOCUMENTS");
  touch(docs / "target.txt", "target");
  fs::create_symlink(docs / "target.txt", docs / "link.txt");
  EXPECT_TRUE(desktop::trash_path(docs / "link.txt").has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(docs / "link.txt")));
  EXPECT_TRUE(fs::exists(docs / "target.txt"));
  EXPECT_FALSE(desktop::trash_path(docs / "never-there.txt").has_value());
}

// A name on the way swapped for a link while the user decides is refused with the
// path code, and what the link leads to stays where it is.
TEST_F(TrashTest, ANameSwappedForALinkTrashesNothingThere) {
  const fs::path home = PlaceFolders::get().home();
  const fs::path keys = docs_ / "Keys";
  const struct {
    const char* place;
    const char* path;
    fs::path entry, link_to;
    const char* code;
  } cases[] = {
      {"documents", "Keys/id_rsa", keys, home / ".ssh", "outside"},
      {"home", "Documents/Keys/id_rsa", keys, home / ".ssh", "hidden"},
      {"documents", "Keys/id_rsa", keys / "id_rsa", home / ".ssh" / "id_rsa", "outside"},
  };
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(keys / "id_rsa", "an old note");
    touch(home / ".ssh" / "id_rsa", "PRIVATE KEY");
    ScriptedConsent script({Reply::button_after([&] { swap_for_link(c.entry, c.link_to); })});
    consent_ = script.hooks();
    const Json args{{"place", c.place}, {"path", c.path}};
    const ActionResult result = action_trash_file(job("trash_file", "t1", args), args);
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
    EXPECT_EQ(script.dialog_calls(), 1u);
    EXPECT_TRUE(fs::exists(home / ".ssh" / "id_rsa")) << c.path;
    EXPECT_FALSE(fs::exists(trash_ / "files")) << c.path;
  }
}

}  // namespace
