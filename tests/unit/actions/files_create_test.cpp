#include "actions/files/files_create.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/place_folders.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::touch;

namespace {

class CreateFolderTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
  }

  ActionResult run(const std::string& place, const std::string& path) {
    const Json args{{"place", place}, {"path", path}};
    return action_create_folder(job("create_folder", "c1", args), args);
  }

  fs::path docs_;
};

TEST_F(CreateFolderTest, CreatesEveryMissingFolderAndNamesTheDeepest) {
  fs::create_directories(docs_ / "Projekte");
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run("documents", "Projekte/2024/Q1");
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"created", "Documents/Projekte/2024/Q1"}}));
  EXPECT_TRUE(fs::is_directory(docs_ / "Projekte" / "2024" / "Q1"));
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to create the new folder “Documents/Projekte/2024/Q1”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);  // "Always allow" is offered

  support::LanguageOverride german("de");
  ScriptedConsent asked_in_german({Reply::button(0)});
  consent_ = asked_in_german.hooks();
  const ActionResult second = run("documents", "Projekte/2025");
  ASSERT_EQ(second.status, "done");
  EXPECT_EQ(*second.data, (Json{{"created", "Dokumente/Projekte/2025"}}));
  EXPECT_EQ(asked_in_german.questions()[0].text, "Lumva möchte den neuen Ordner „Dokumente/Projekte/2025“ anlegen.");
}

TEST_F(CreateFolderTest, RefusalsComeWithoutAQuestion) {
  support::TempFolder elsewhere;
  fs::create_directories(docs_ / "Projekte" / "2024" / "Q1");
  touch(docs_ / "note.txt", "x");
  fs::create_directories(docs_ / ".private");
  fs::create_directory_symlink(elsewhere.path(), docs_ / "Out");
  const fs::path home = PlaceFolders::get().home();
  fs::create_directories(home / "snap" / "app");
  fs::create_directory_symlink(home / "snap", home / "Apps");
  const struct {
    const char* place;
    const char* path;
    const char* code;
  } cases[] = {
      {"documents", "Projekte/2024/Q1", "exists"},
      {"documents", "Projekte", "exists"},
      {"documents", "note.txt/inner", "outside"},  // the nearest existing entry is a file
      {"documents", "Out/new", "outside"},         // a link leads out of the place
      {"documents", ".private/new", "hidden"},
      {"documents", "a/../b", "outside"},
      {"home", "snap/new", "hidden"},
      {"home", "Apps/new", "hidden"},  // a link into the protected folder
      {"nowhere", "x", "unknown_place"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.place, c.path);
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_FALSE(fs::exists(home / "snap" / "new"));
}

TEST_F(CreateFolderTest, DeclinedLeavesNothingBehind) {
  ScriptedConsent script({Reply::button(2)});
  consent_ = script.hooks();
  const ActionResult result = run("documents", "New/Deeper");
  EXPECT_EQ(result.status, "declined");
  EXPECT_FALSE(fs::exists(docs_ / "New"));
}

// A link that starts to lead somewhere while the user decides must not carry the new
// folders out of the place.
TEST_F(CreateFolderTest, LinkThatAppearsDuringTheQuestionIsNotFollowed) {
  support::TempFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path() / "later", docs_ / "Pending");
  ScriptedConsent script({Reply::button_after([&] { fs::create_directories(elsewhere.path() / "later"); })});
  consent_ = script.hooks();
  const ActionResult result = run("documents", "Pending/new");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "write_failed");
  EXPECT_TRUE(fs::is_empty(elsewhere.path() / "later"));
}

TEST_F(CreateFolderTest, FolderMadeByAnotherProgramMeanwhileIsNotClaimed) {
  ScriptedConsent script({Reply::button_after([&] { fs::create_directories(docs_ / "Race"); })});
  consent_ = script.hooks();
  const ActionResult result = run("documents", "Race");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "exists");
}

}  // namespace
