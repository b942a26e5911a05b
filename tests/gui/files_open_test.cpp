#include "actions/files/files_open.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_uri_handler.hpp"
#include "support/place_folders.hpp"
#include "support/temp_folder.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using namespace std::chrono_literals;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::swap_for_link;
using support::touch;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

// Default applications for folders and text files only; the desktop's own are hidden
// (the content types still come from the system's MIME database).
struct Desktop {
  support::FakeUriHandler file_manager;
  support::FakeUriHandler text_editor;
};

Desktop make_desktop() {
  auto& places = PlaceFolders::get();
  const fs::path system_data = places.root() / "system-data";
  fs::create_directories(system_data);
  fs::create_directory_symlink("/usr/share/mime", system_data / "mime");
  const fs::path data_home = places.root() / "data";
  ::setenv("XDG_DATA_DIRS", system_data.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  return Desktop{support::FakeUriHandler::for_content_type(data_home, places.config(), "inode/directory"),
                 support::FakeUriHandler::for_content_type(data_home, places.config(), "text/plain")};
}

Desktop& desktop() {
  static Desktop made = make_desktop();
  return made;
}

class OpenTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    desktop();
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
  }

  ActionResult run(std::string_view kind, const std::string& path) {
    const Json args{{"place", "documents"}, {"path", path}};
    const ActionJob job = this->job(std::string(kind), "o1", args);
    return kind == "open_folder" ? action_open_folder(job, args) : action_open_file(job, args);
  }

  // GIO hands a local file to the application as its path.
  std::string handed(const std::string& relative) const { return (docs_ / relative).string(); }

  fs::path docs_;
};

TEST_F(OpenTest, FolderOpensInTheFileManager) {
  fs::create_directories(docs_ / "Briefe 2024");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("open_folder", "Briefe 2024");
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_TRUE(result.data->is_null());
  EXPECT_TRUE(desktop().file_manager.wait_for(handed("Briefe 2024"), 10s));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to open the folder “Documents/Briefe 2024” in the file manager.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);  // "Always allow" is offered

  support::LanguageOverride german("de");
  EXPECT_EQ(run("open_folder", "").status, "done");
  EXPECT_EQ(script.questions()[1].text, "Lumva möchte den Ordner „Dokumente“ in der Dateiverwaltung öffnen.");
  EXPECT_TRUE(desktop().file_manager.wait_for(docs_.string(), 10s));
}

TEST_F(OpenTest, FileOpensWithItsApplication) {
  touch(docs_ / "Bericht März.txt", "Bericht");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("open_file", "Bericht März.txt");
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_TRUE(desktop().text_editor.wait_for(handed("Bericht März.txt"), 10s));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to open the file “Documents/Bericht März.txt”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);

  support::LanguageOverride german("de");
  ScriptedConsent declined({Reply::closed()});
  consent_ = declined.hooks();
  EXPECT_EQ(run("open_file", "Bericht März.txt").status, "declined");
  EXPECT_EQ(declined.questions()[0].text, "Lumva möchte die Datei „Dokumente/Bericht März.txt“ öffnen.");
}

TEST_F(OpenTest, RefusalsComeBeforeTheQuestionAndOpenNothing) {
  support::TempFolder elsewhere;
  touch(elsewhere.path() / "secret.txt", "secret");
  fs::create_symlink(elsewhere.path() / "secret.txt", docs_ / "secret.txt");
  touch(docs_ / "run.sh", "echo hi\n");
  touch(docs_ / "script", "#!/bin/sh\necho hi\n");
  touch(docs_ / "notes.txt", "#!/usr/bin/env python3\n");
  touch(docs_ / "tool", std::string("\x7f"
                                    "ELF\x02\x01",
                                    6));
  touch(docs_ / "archive.ISO", "iso");
  fs::create_directories(docs_ / "Folder");
  const struct {
    const char* kind;
    const char* path;
    const char* code;
  } cases[] = {
      {"open_file", "run.sh", "blocked_type"},      {"open_file", "script", "blocked_type"},
      {"open_file", "notes.txt", "blocked_type"},   {"open_file", "tool", "blocked_type"},
      {"open_file", "archive.ISO", "blocked_type"}, {"open_file", "Folder", "not_file"},
      {"open_file", "secret.txt", "outside"},       {"open_file", "gone.txt", "not_found"},
      {"open_folder", "run.sh", "not_folder"},      {"open_folder", "../Music", "outside"},
  };
  const std::size_t opened_before = desktop().text_editor.opened().size() + desktop().file_manager.opened().size();
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.kind, c.path);
    EXPECT_EQ(result.status, "failed") << c.kind << " " << c.path;
    EXPECT_EQ(result.detail, c.code) << c.kind << " " << c.path;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_EQ(desktop().text_editor.opened().size() + desktop().file_manager.opened().size(), opened_before);
}

TEST_F(OpenTest, FileWithoutApplicationFailsAfterTheQuestion) {
  touch(docs_ / "report.pdf", "%PDF-1.4\n");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run("open_file", "report.pdf");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "open_failed");
  EXPECT_EQ(script.dialog_calls(), 1u);
}

// A name swapped for a link while the user decides is refused with the path code and
// nothing is handed to the desktop; a file opened afterwards is the only one it got.
TEST_F(OpenTest, ANameSwappedForALinkOpensNothing) {
  support::TempFolder elsewhere;
  touch(elsewhere.path() / "notes.txt", "secret");
  const fs::path briefe = docs_ / "Briefe";
  const struct {
    const char* kind;
    const char* path;
    fs::path entry, link_to;
  } cases[] = {
      {"open_file", "Briefe/notes.txt", briefe / "notes.txt", elsewhere.path() / "notes.txt"},
      {"open_file", "Briefe/notes.txt", briefe, elsewhere.path()},
      {"open_folder", "Briefe", briefe, elsewhere.path()},
  };
  const std::size_t opened_before = desktop().text_editor.opened().size() + desktop().file_manager.opened().size();
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(briefe / "notes.txt", "notes");
    ScriptedConsent script({Reply::button_after([&] { swap_for_link(c.entry, c.link_to); })});
    consent_ = script.hooks();
    const ActionResult result = run(c.kind, c.path);
    EXPECT_EQ(result.status, "failed") << c.kind << " " << c.path;
    EXPECT_EQ(result.detail, "outside") << c.kind << " " << c.path;
    EXPECT_EQ(script.dialog_calls(), 1u);
  }
  touch(docs_ / "after.txt", "after");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  ASSERT_EQ(run("open_file", "after.txt").status, "done");
  ASSERT_TRUE(desktop().text_editor.wait_for(handed("after.txt"), 10s));
  EXPECT_EQ(desktop().text_editor.opened().size() + desktop().file_manager.opened().size(), opened_before + 1);
}

}  // namespace
