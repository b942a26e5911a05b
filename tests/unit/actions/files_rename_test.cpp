#include "actions/files/files_rename.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

std::string content_of(const fs::path& path) { return support::read_file(path).value_or("(unreadable)"); }

std::string umlauts(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xc3\xa4";
  return out;
}

const std::string LONGEST = umlauts(115) + ".txt";  // 234 bytes

class RenameTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    touch(docs_ / "notes.txt", "my notes");
    touch(docs_ / "run.sh", "echo hi\n");
    touch(docs_ / "other.txt", "other");
    touch(docs_ / "tool", std::string("\x7f"
                                      "ELF\x02",
                                      5));
    fs::create_directories(docs_ / "data");
    fs::create_symlink(docs_ / "gone", docs_ / "dangling");
  }

  ActionResult run(const std::string& path, const Json& new_name) {
    const Json args{{"place", "documents"}, {"path", path}, {"new_name", new_name}};
    return action_rename(job("rename", "r1", args), args);
  }

  fs::path docs_;
};

TEST_F(RenameTest, RefusalsComeWithoutAQuestionAndChangeNothing) {
  const struct {
    const char* path;
    Json new_name;
    const char* code;
  } cases[] = {
      {"", "x.txt", "outside"},
      {"/", "x.txt", "outside"},
      {"notes.txt", "", "bad_name"},
      {"notes.txt", "   ", "bad_name"},
      {"notes.txt", 7, "bad_name"},
      {"notes.txt", "notes.", "bad_name"},  // the sanitizer would drop the dot
      {"notes.txt", "a:b", "bad_name"},
      {"notes.txt", "CON", "bad_name"},
      {"notes.txt", "sub/notes.txt", "bad_name"},
      {"notes.txt", ".notes", "bad_name"},
      {"notes.txt", std::string(181, 'n'), "bad_name"},
      {"notes.txt", umlauts(116) + ".txt", "bad_name"},  // 236 bytes: no room left for " (9999)" and the like
      {"run.sh", "run.txt", "blocked_type"},             // a blocked file may not look harmless
      {"notes.txt", "notes.sh", "blocked_type"},         // nor a harmless one blocked
      {"notes.txt", "notes.EXE", "blocked_type"},
      {"tool", "tool.txt", "blocked_type"},  // blocked by its first bytes
      {"tool", "tool.bin.old", "blocked_type"},
      {"notes.txt", "notes.txt", "exists"},
      {"notes.txt", "other.txt", "exists"},
      {"notes.txt", "dangling", "exists"},  // renaming onto it would remove the link
      {"missing.txt", "x.txt", "not_found"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.path, c.new_name);
    EXPECT_EQ(result.status, "failed") << c.path << " -> " << c.new_name.dump();
    EXPECT_EQ(result.detail, c.code) << c.path << " -> " << c.new_name.dump();
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_EQ(content_of(docs_ / "notes.txt"), "my notes");
  EXPECT_TRUE(fs::is_symlink(docs_ / "dangling"));
}

TEST_F(RenameTest, AcceptedNamesAreAskedAboutAndCarriedOut) {
  const struct {
    const char* path;
    const char* new_name;
    const char* renamed_to;
  } cases[] = {
      {"other.txt", "renamed.txt ", "renamed.txt"},     // trimmed before the test
      {"run.sh", "other.sh", "other.sh"},               // blocked stays blocked
      {"data", "data.exe", "data.exe"},                 // folders are not typed
      {"tool", "tool.bin", "tool.bin"},                 // blocked by content and now by name
      {"notes.txt", LONGEST.c_str(), LONGEST.c_str()},  // the most bytes a name may take
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.path, c.new_name);
    ASSERT_EQ(result.status, "done") << c.path << " " << result.detail;
    EXPECT_EQ(*result.data, (Json{{"renamed_to", c.renamed_to}}));
  }
  EXPECT_EQ(content_of(docs_ / "renamed.txt"), "other");
  EXPECT_FALSE(fs::exists(docs_ / "other.txt"));
  EXPECT_TRUE(fs::exists(docs_ / "other.sh"));
  EXPECT_TRUE(fs::is_directory(docs_ / "data.exe"));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to rename “Documents/other.txt” to “renamed.txt”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);  // never "Always allow"
}

TEST_F(RenameTest, GermanQuestionAndDeclineKeepTheName) {
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  const ActionResult result = run("notes.txt", "Notizen.txt");
  EXPECT_EQ(result.status, "declined");
  EXPECT_EQ(script.questions()[0].text, "Lumva möchte „Dokumente/notes.txt“ umbenennen in „Notizen.txt“.");
  EXPECT_TRUE(fs::exists(docs_ / "notes.txt"));
  EXPECT_FALSE(fs::exists(docs_ / "Notizen.txt"));
}

TEST_F(RenameTest, NameTakenDuringTheQuestionIsNeverOverwritten) {
  ScriptedConsent script({Reply::button_after([&] { touch(docs_ / "Notizen.txt", "someone else's"); })});
  consent_ = script.hooks();
  const ActionResult result = run("notes.txt", "Notizen.txt");
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "exists");
  EXPECT_EQ(content_of(docs_ / "Notizen.txt"), "someone else's");
  EXPECT_EQ(content_of(docs_ / "notes.txt"), "my notes");
}

// A folder on the way swapped for a link while the user decides is refused with the
// path code, and what the link leads to keeps its name.
TEST_F(RenameTest, AFolderSwappedForALinkRenamesNothingThere) {
  const fs::path home = PlaceFolders::get().home();
  const struct {
    const char* place;
    const char* path;
    const char* code;
  } cases[] = {
      {"documents", "Keys/id_rsa", "outside"},
      {"home", "Documents/Keys/id_rsa", "hidden"},
  };
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(docs_ / "Keys" / "id_rsa", "an old note");
    touch(home / ".ssh" / "id_rsa", "PRIVATE KEY");
    ScriptedConsent script({Reply::button_after([&] { swap_for_link(docs_ / "Keys", home / ".ssh"); })});
    consent_ = script.hooks();
    const Json args{{"place", c.place}, {"path", c.path}, {"new_name", "id_rsa.txt"}};
    const ActionResult result = action_rename(job("rename", "n1", args), args);
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
    EXPECT_EQ(content_of(home / ".ssh" / "id_rsa"), "PRIVATE KEY") << c.path;
    EXPECT_FALSE(fs::exists(home / ".ssh" / "id_rsa.txt")) << c.path;
    EXPECT_EQ(content_of(docs_ / "Keys.before" / "id_rsa"), "an old note") << c.path;
  }
}

}  // namespace
