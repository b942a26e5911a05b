#include "actions/files/files_copy.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/files.hpp"
#include "support/obey_file_permissions.hpp"
#include "support/place_folders.hpp"
#include "support/scratch_file_system.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::swap_for_link;
using support::touch;

namespace {

using support::entry_names;
using support::read_file;

class CopyMoveTest : public support::ServiceActionTest {
 protected:
  void SetUp() override {
    ServiceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    downloads_ = PlaceFolders::get().dir("DOWNLOAD");
    trash_ = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  }

  ActionResult run(const Json& args, bool is_move, const std::string& id = "c1") {
    return action_copy_move(job(is_move ? "move_file" : "copy_file", id, args), id, args,
                            is_move ? CopyOrMove::Move : CopyOrMove::Copy);
  }

  // A tree of many files with one that cannot be read deep inside it.
  fs::path tree_with_unreadable_file(const fs::path& root) {
    for (int i = 0; i < 40; ++i) touch(root / ("part " + std::to_string(i)) / "data.bin", std::string(4096, 'd'));
    touch(root / "part 20" / "secret.txt", "no");
    fs::permissions(root / "part 20" / "secret.txt", fs::perms::none);
    return root;
  }

  fs::path docs_, downloads_, trash_;
};

TEST_F(CopyMoveTest, CopiesUnderAFreeNameAfterAskingWithSizeAndFileCount) {
  touch(docs_ / "Bericht.pdf", std::string(512, 'p'));
  touch(downloads_ / "Bericht.pdf", "old");
  touch(downloads_ / "Bericht (2).pdf", "older");
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result =
      run(Json{{"place", "documents"}, {"path", "Bericht.pdf"}, {"target_place", "downloads"}}, false);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"saved_as", "Downloads/Bericht (3).pdf"}}));
  EXPECT_EQ(read_file(downloads_ / "Bericht (3).pdf"), std::string(512, 'p'));
  EXPECT_EQ(read_file(downloads_ / "Bericht.pdf"), "old");
  EXPECT_EQ(read_file(docs_ / "Bericht.pdf"), std::string(512, 'p'));
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to copy “Documents/Bericht.pdf” (512 B) to “Downloads”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);  // a copy may be always allowed
  ASSERT_EQ(service_.progress_calls().size(), 1u);
  EXPECT_EQ(service_.progress_calls()[0].id, "c1");
}

TEST_F(CopyMoveTest, FolderQuestionsCountTheFilesInBothLanguages) {
  touch(docs_ / "Ordner" / "a", std::string(1024, 'a'));
  touch(docs_ / "Ordner" / "sub" / "b", std::string(512, 'b'));
  touch(docs_ / "Ordner" / "sub" / "c", std::string(512, 'c'));
  touch(docs_ / "Single" / "only");
  fs::create_directories(docs_ / "Leer");
  fs::create_directories(docs_ / "Ziel");
  const struct {
    const char* language;
    const char* path;
    bool move;
    const char* question;
  } cases[] = {
      {"en", "Ordner", false, "Lumva wants to copy “Documents/Ordner” (2 KB, 3 files) to “Documents/Ziel”."},
      {"de", "Ordner", false, "Lumva möchte „Dokumente/Ordner“ (2 KB, 3 Dateien) nach „Dokumente/Ziel“ kopieren."},
      {"en", "Single", true, "Lumva wants to move “Documents/Single” (0 B, 1 file) to “Documents/Ziel”."},
      {"de", "Single", true, "Lumva möchte „Dokumente/Single“ (0 B, 1 Datei) nach „Dokumente/Ziel“ verschieben."},
      {"en", "Leer", false, "Lumva wants to copy “Documents/Leer” (0 B, 0 files) to “Documents/Ziel”."},
  };
  for (const auto& c : cases) {
    ::setenv("LANGUAGE", c.language, 1);
    EXPECT_TRUE(support::declined_after_question(
        [&](const ScriptedConsent& script) {
          consent_ = script.hooks();
          return run(Json{{"place", "documents"}, {"path", c.path}, {"target_path", "Ziel"}}, c.move);
        },
        c.question, c.move ? 2u : 3u));  // never "Always allow" for a move
  }
  EXPECT_TRUE(entry_names(docs_ / "Ziel").empty());
  EXPECT_TRUE(service_.progress_calls().empty());
}

TEST_F(CopyMoveTest, ChecksBeforeTheQuestionShowNoDialog) {
  touch(docs_ / "a.txt");
  touch(docs_ / "Folder" / "Sub" / "x.txt");
  touch(docs_ / ".hidden" / "x");
  for (int i = 0; i < 5001; ++i) touch(docs_ / "Huge" / std::to_string(i));
  touch(docs_ / "Linked" / "file");
  fs::create_symlink("file", docs_ / "Linked" / "link");
  const fs::path home = PlaceFolders::get().home();
  touch(home / "snap" / "app" / "data");
  fs::create_directory_symlink(home / "snap" / "app", home / "into-snap");
  fs::create_directory_symlink("/etc", docs_ / "etc-link");

  const struct {
    Json args;
    bool move;
    const char* code;
  } cases[] = {
      {Json{{"place", "nowhere"}, {"path", "a.txt"}}, false, "unknown_place"},
      {Json(), false, "unknown_place"},
      {Json{{"place", "documents"}, {"path", ""}}, false, "outside"},
      {Json{{"place", "documents"}, {"path", "../a.txt"}}, false, "outside"},
      {Json{{"place", "documents"}, {"path", "missing.txt"}}, false, "not_found"},
      {Json{{"place", "documents"}, {"path", ".hidden/x"}}, false, "hidden"},
      {Json{{"place", "home"}, {"path", "into-snap/data"}}, false, "hidden"},
      {Json{{"place", "documents"}, {"path", "etc-link/hostname"}}, false, "outside"},
      {Json{{"place", "documents"}, {"path", "a.txt"}, {"target_path", "missing"}}, false, "target_not_found"},
      {Json{{"place", "documents"}, {"path", "a.txt"}, {"target_path", "Folder/Sub/x.txt"}}, true, "target_not_found"},
      {Json{{"place", "documents"}, {"path", "a.txt"}, {"target_place", "nowhere"}}, false, "unknown_place"},
      {Json{{"place", "documents"}, {"path", "a.txt"}, {"target_path", ".hidden"}}, false, "hidden"},
      {Json{{"place", "documents"}, {"path", "a.txt"}, {"target_path", "etc-link"}}, false, "outside"},
      {Json{{"place", "documents"}, {"path", "Folder"}, {"target_path", "Folder"}}, false, "same_place"},
      {Json{{"place", "documents"}, {"path", "Folder"}, {"target_path", "Folder/Sub"}}, true, "same_place"},
      {Json{{"place", "documents"}, {"path", "Folder/Sub"}, {"target_path", "Folder"}}, true, "same_place"},
      {Json{{"place", "documents"}, {"path", "a.txt"}}, true, "same_place"},
      {Json{{"place", "documents"}, {"path", "Huge"}, {"target_place", "downloads"}}, false, "too_large"},
      {Json{{"place", "documents"}, {"path", "Linked"}, {"target_place", "downloads"}}, true, "too_large"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.args, c.move);
    EXPECT_EQ(result.status, "failed") << c.args.dump();
    EXPECT_EQ(result.detail, c.code) << c.args.dump();
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(service_.progress_calls().empty());
  EXPECT_TRUE(entry_names(downloads_).empty());
}

TEST_F(CopyMoveTest, ALinkIsMeasuredAndCopiedAsWhatItLeadsTo) {
  touch(docs_ / "Real" / "a", std::string(1000, 'a'));
  touch(docs_ / "Real" / "b", std::string(24, 'b'));
  fs::create_directory_symlink(docs_ / "Real", docs_ / "Shortcut");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result =
      run(Json{{"place", "documents"}, {"path", "Shortcut"}, {"target_place", "downloads"}}, false);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to copy “Documents/Shortcut” (1 KB, 2 files) to “Downloads”.");
  EXPECT_FALSE(fs::is_symlink(downloads_ / "Shortcut"));
  EXPECT_EQ(read_file(downloads_ / "Shortcut" / "a"), std::string(1000, 'a'));
  EXPECT_EQ(entry_names(downloads_ / "Shortcut"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CopyMoveTest, ExactlyFiveThousandFilesAreAskedAbout) {
  for (int i = 0; i < 5000; ++i) touch(docs_ / "Full" / std::to_string(i));
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  EXPECT_EQ(run(Json{{"place", "documents"}, {"path", "Full"}, {"target_place", "downloads"}}, false).status,
            "declined");
  EXPECT_EQ(script.dialog_calls(), 1u);
}

TEST_F(CopyMoveTest, CopyingIntoTheSameFolderMakesANumberedCopy) {
  touch(docs_ / "notes.txt", "n");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "notes.txt"}}, false);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ((*result.data)["saved_as"], "Documents/notes (2).txt");
  EXPECT_EQ(entry_names(docs_), (std::vector<std::string>{"notes (2).txt", "notes.txt"}));
}

TEST_F(CopyMoveTest, MoveWithinOneFileSystemRenamesWithoutReplacing) {
  touch(docs_ / "a.txt", "mine");
  touch(docs_ / "Box" / "a.txt", "already there");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "a.txt"}, {"target_path", "Box"}}, true);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"saved_as", "Documents/Box/a (2).txt"}}));
  EXPECT_FALSE(fs::exists(docs_ / "a.txt"));
  EXPECT_EQ(read_file(docs_ / "Box" / "a (2).txt"), "mine");
  EXPECT_EQ(read_file(docs_ / "Box" / "a.txt"), "already there");
  EXPECT_FALSE(fs::exists(trash_));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to move “Documents/a.txt” (4 B) to “Documents/Box”.");
}

class CrossFileSystemTest : public CopyMoveTest {
 protected:
  void SetUp() override {
    CopyMoveTest::SetUp();
    music_ = PlaceFolders::get().dir("MUSIC");
    scratch_.emplace(music_, 64 * 1024 * 1024);
    if (scratch_->folder().empty()) GTEST_SKIP() << scratch_->why();
    if (!scratch_->mounted())
      PlaceFolders::get().set_user_dirs({{"DOCUMENTS", docs_.string()}, {"MUSIC", scratch_->folder().string()}});
    music_ = scratch_->folder();
  }
  void TearDown() override {
    scratch_.reset();
    PlaceFolders::get().reset_user_dirs();
    CopyMoveTest::TearDown();
  }

  std::optional<support::ScratchFileSystem> scratch_;
  fs::path music_;
};

TEST_F(CrossFileSystemTest, MoveCopiesThenSendsTheSourceToTheTrash) {
  touch(docs_ / "Album" / "01.flac", std::string(100000, 'm'));
  touch(docs_ / "Album" / "cover" / "front.png", "png");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Album"}, {"target_place", "music"}}, true);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"moved", true}, {"saved_as", "Music/Album"}}));
  EXPECT_EQ(read_file(music_ / "Album" / "01.flac"), std::string(100000, 'm'));
  EXPECT_EQ(read_file(music_ / "Album" / "cover" / "front.png"), "png");
  EXPECT_FALSE(fs::exists(docs_ / "Album"));
  EXPECT_EQ(read_file(trash_ / "Album" / "01.flac"), std::string(100000, 'm'));
}

// The copy takes what was checked; the source's name, swapped for a link meanwhile,
// is not trashed, and neither is what it leads to.
TEST_F(CrossFileSystemTest, AMoveWhoseSourceNameWasSwappedKeepsItOutOfTheTrash) {
  touch(docs_ / "Album" / "01.flac", "music");
  const fs::path key = PlaceFolders::get().home() / ".ssh" / "id_rsa";
  touch(key, "PRIVATE KEY");
  const Json args{{"place", "documents"}, {"path", "Album/01.flac"}, {"target_place", "music"}};
  const ActionResult result = allowed_with_swap(
      Swap::AfterTheAnswer, [&] { swap_for_link(docs_ / "Album" / "01.flac", key); }, [&] { return run(args, true); });
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"move_failed", true}, {"saved_as", "Music/01.flac"}}));
  EXPECT_EQ(read_file(music_ / "01.flac"), "music");
  EXPECT_EQ(read_file(key), "PRIVATE KEY");
  EXPECT_TRUE(fs::is_symlink(docs_ / "Album" / "01.flac"));
  EXPECT_FALSE(fs::exists(trash_));
}

TEST_F(CrossFileSystemTest, AMoveWhoseCopyFailsLeavesTheSourceAndNoCopy) {
  const fs::path tree = tree_with_unreadable_file(docs_ / "Tree");
  support::ObeyFilePermissions obey;
  if (!obey.holds()) GTEST_SKIP() << "permission bits do not bind this thread";
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Tree"}, {"target_place", "music"}}, true);
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "write_failed");
  EXPECT_EQ(entry_names(music_), std::vector<std::string>{});
  EXPECT_EQ(entry_names(tree).size(), 40u);
  EXPECT_EQ(read_file(tree / "part 39" / "data.bin"), std::string(4096, 'd'));
  EXPECT_FALSE(fs::exists(trash_ / "Tree" / "part 20" / "secret.txt"));
}

TEST_F(CopyMoveTest, ACopyOntoAFullDiskLeavesNothingUnderTheTargetName) {
  const fs::path videos = PlaceFolders::get().dir("VIDEOS");
  support::ScratchFileSystem small(videos, 1024 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "no small file system to fill: " << small.why();
  touch(docs_ / "film.mkv", std::string(3 * 1024 * 1024, 'f'));
  touch(docs_ / "Clips" / "a.mkv", std::string(600 * 1024, 'a'));
  touch(docs_ / "Clips" / "b.mkv", std::string(600 * 1024, 'b'));
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const char* path : {"film.mkv", "Clips"}) {
    const ActionResult result = run(Json{{"place", "documents"}, {"path", path}, {"target_place", "videos"}}, true);
    EXPECT_EQ(result.status, "failed") << path;
    EXPECT_EQ(result.detail, "write_failed") << path;
    EXPECT_TRUE(entry_names(videos).empty()) << path;
  }
  EXPECT_EQ(fs::file_size(docs_ / "film.mkv"), 3u * 1024 * 1024);
  EXPECT_EQ(entry_names(docs_ / "Clips").size(), 2u);
}

TEST_F(CopyMoveTest, ACopyThatFailsHalfWaySendsThePartialCopyToTheTrash) {
  const fs::path tree = tree_with_unreadable_file(docs_ / "Tree");
  support::ObeyFilePermissions obey;
  if (!obey.holds()) GTEST_SKIP() << "permission bits do not bind this thread";
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Tree"}, {"target_place", "downloads"}}, false);
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "write_failed");
  EXPECT_TRUE(entry_names(downloads_).empty());
  EXPECT_TRUE(fs::is_directory(trash_ / "Tree"));
  EXPECT_FALSE(fs::exists(trash_ / "Tree" / "part 20" / "secret.txt"));
  EXPECT_EQ(entry_names(tree).size(), 40u);
}

// A folder on the way swapped for a link while the user decides is refused with the
// path code; swapped after the second look, the copy or move goes where it was
// checked to go. Nothing ever lands in, or leaves, what the link leads to.
TEST_F(CopyMoveTest, AFolderSwappedForALinkLeadsNothingThere) {
  using Swap = support::ServiceActionTest::Swap;
  const fs::path home = PlaceFolders::get().home();
  const fs::path autostart = home / ".config" / "autostart";
  const fs::path briefe = docs_ / "Briefe", ablage = docs_ / "Ablage";
  support::TempFolder elsewhere;
  const auto link = [](const fs::path& entry, const fs::path& to) { return [=] { swap_for_link(entry, to); }; };
  const struct {
    bool is_move;
    const char* target_place;
    const char* target_path;
    std::function<void()> swap;
    Swap when;
    const char* code;  // none: done, the file is in `lands_in`
    fs::path lands_in;
  } cases[] = {
      {false, "documents", "Ablage", link(ablage, autostart), Swap::WhileAsking, "outside", {}},
      {false, "home", "Documents/Ablage", link(ablage, autostart), Swap::WhileAsking, "hidden", {}},
      {true, "documents", "Ablage", link(ablage, autostart), Swap::WhileAsking, "outside", {}},
      {true, "documents", "Ablage", link(briefe, elsewhere.path()), Swap::WhileAsking, "outside", {}},
      {false,
       "documents",
       "Ablage",
       [&] {
         fs::rename(ablage, docs_ / "Ablage.before");
         fs::create_directories(ablage);
       },
       Swap::WhileAsking,
       "target_not_found",
       {}},
      {false, "documents", "Ablage", link(ablage, autostart), Swap::AfterTheAnswer, nullptr, docs_ / "Ablage.before"},
      {true, "documents", "Ablage", link(ablage, autostart), Swap::AfterTheAnswer, nullptr, docs_ / "Ablage.before"},
      {true, "documents", "Ablage", link(briefe, elsewhere.path()), Swap::AfterTheAnswer, nullptr, ablage},
  };
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(briefe / "Bericht.pdf", "bericht");
    fs::create_directories(ablage);
    fs::create_directories(autostart);
    touch(elsewhere.path() / "Bericht.pdf", "elsewhere");
    const Json args{{"place", "documents"},
                    {"path", "Briefe/Bericht.pdf"},
                    {"target_place", c.target_place},
                    {"target_path", c.target_path}};
    const ActionResult result = allowed_with_swap(c.when, c.swap, [&] { return run(args, c.is_move); });
    const std::string what = std::string(c.is_move ? "move to " : "copy to ") + c.target_path;
    EXPECT_TRUE(fs::is_empty(autostart)) << what;
    EXPECT_EQ(entry_names(elsewhere.path()), std::vector<std::string>{"Bericht.pdf"}) << what;
    EXPECT_EQ(read_file(elsewhere.path() / "Bericht.pdf"), "elsewhere") << what;
    if (c.code) {
      EXPECT_EQ(result.status, "failed") << what;
      EXPECT_EQ(result.detail, c.code) << what;
      continue;
    }
    ASSERT_EQ(result.status, "done") << what << " " << result.detail;
    EXPECT_EQ(read_file(c.lands_in / "Bericht.pdf"), "bericht") << what;
  }
}

}  // namespace
