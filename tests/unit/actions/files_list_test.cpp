#include "actions/files/files_list.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/place_folders.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::swap_for_link;
using support::touch;

namespace {

class ListFolderTest : public support::PlaceActionTest {
 protected:
  void SetUp() override {
    PlaceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
  }

  ActionResult run(const Json& args) { return action_list_folder(job("list_folder", "l1", args), args); }

  static std::vector<std::string> names(const ActionResult& result) {
    std::vector<std::string> out;
    for (const auto& entry : (*result.data)["entries"]) out.push_back(entry["name"]);
    return out;
  }

  fs::path docs_;
};

TEST_F(ListFolderTest, FoldersFirstThenLowerCasedNames) {
  const fs::path dir = docs_ / "Mixed";
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "A");
  touch(dir / "a.txt", "1234");
  touch(dir / "B.txt");
  touch(dir / "\xc3\x84pfel.txt");  // "Äpfel": its lower-cased UTF-8 sorts after ASCII
  touch(dir / "ab");
  touch(dir / "a");  // a prefix of "a.txt" sorts first
  touch(dir / ".hidden");
  fs::create_symlink(dir / "b", dir / "link-to-b");

  ScriptedConsent script({Reply::button(0)});

  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Mixed"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(names(result),
            (std::vector<std::string>{"A", "b", "a", "a.txt", "ab", "B.txt", "link-to-b", "\xc3\x84pfel.txt"}));
  EXPECT_EQ((*result.data)["total"], 8);
  EXPECT_EQ((*result.data)["folder"], "Documents/Mixed");
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to look at the contents of “Documents/Mixed”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);
  const Json& a_txt = (*result.data)["entries"][3];
  EXPECT_EQ(a_txt["size"], 4);
  EXPECT_EQ(a_txt["folder"], false);
  EXPECT_EQ((*result.data)["entries"][0]["size"], 0);
  EXPECT_EQ((*result.data)["entries"][0]["folder"], true);
  EXPECT_EQ((*result.data)["entries"][6]["folder"], false);  // the link itself
}

TEST_F(ListFolderTest, CapsTheReplyButCountsEverything) {
  const fs::path dir = docs_ / "Many";
  for (int i = 0; i < 250; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", 249 - i);
    touch(dir / name);
  }
  fs::create_directories(dir / "zz-folder");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Many"}});
  ASSERT_EQ(result.status, "done");
  const auto listed = names(result);
  ASSERT_EQ(listed.size(), 200u);
  EXPECT_EQ(listed[0], "zz-folder");
  EXPECT_EQ(listed[1], "f000");
  EXPECT_EQ(listed[199], "f198");
  EXPECT_EQ((*result.data)["total"], 251);
}

TEST_F(ListFolderTest, LinkedFolderInsideThePlaceIsListed) {
  touch(docs_ / "Real" / "inside.txt");
  fs::create_directory_symlink(docs_ / "Real", docs_ / "Shortcut");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Shortcut"}});
  ASSERT_EQ(result.status, "done");
  EXPECT_EQ(names(result), std::vector<std::string>{"inside.txt"});
  EXPECT_EQ((*result.data)["folder"], "Documents/Shortcut");
}

TEST_F(ListFolderTest, HomeListingLeavesOutHiddenAndProtectedEntries) {
  const fs::path home = PlaceFolders::get().home();
  fs::create_directories(home / "snap");
  fs::create_directories(home / "snapshots");
  fs::create_directories(home / ".cache");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  ::setenv("LANGUAGE", "de", 1);
  const ActionResult result = run(Json{{"place", "home"}, {"path", ""}});
  ASSERT_EQ(result.status, "done");
  EXPECT_EQ(names(result), (std::vector<std::string>{"Desktop", "Documents", "Downloads", "Music", "Pictures",
                                                     "snapshots", "Videos"}));
  EXPECT_EQ((*result.data)["folder"], "Benutzerordner");
  EXPECT_EQ(script.questions()[0].text, "Lumva möchte den Inhalt von „Benutzerordner“ ansehen.");
}

TEST_F(ListFolderTest, LinkIntoAHiddenFolderIsRefusedWithoutAQuestion) {
  const fs::path home = PlaceFolders::get().home();
  touch(home / ".ssh" / "id_rsa");
  fs::create_directory_symlink(home / ".ssh", docs_ / "keys");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const char* path : {"Documents/keys", "Documents/keys/"}) {
    const ActionResult result = run(Json{{"place", "home"}, {"path", path}});
    EXPECT_EQ(result.status, "failed") << path;
    EXPECT_EQ(result.detail, "hidden") << path;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(ListFolderTest, FolderThatVanishesAfterTheQuestionIsNotReadable) {
  fs::create_directories(docs_ / "Soon gone");
  // The stand-in dialog removes the folder while the user "answers".
  consent_ = std::make_shared<const ConsentHooks>(ConsentHooks{
      .post_dialog =
          [&](ConsentRequest request) {
            fs::remove(docs_ / "Soon gone");
            (void)request.reply.deliver(ConsentAnswer::pressed(0));
            return true;
          },
      .notify = {},
  });
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "Soon gone"}});
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "not_readable");
}

// A folder swapped for a link while the user decides is refused with the path code,
// and nothing of what the link leads to is listed.
TEST_F(ListFolderTest, AFolderSwappedForALinkListsNothingThere) {
  const fs::path home = PlaceFolders::get().home();
  const struct {
    const char* place;
    const char* path;
    fs::path entry;
    const char* code;
  } cases[] = {
      {"documents", "Fotos", docs_ / "Fotos", "outside"},
      {"home", "Documents/Fotos", docs_ / "Fotos", "hidden"},
      {"documents", "", docs_, "hidden"},  // the place folder itself
  };
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(docs_ / "Fotos" / "urlaub.jpg", "jpg");
    touch(home / ".ssh" / "id_rsa", "PRIVATE KEY");
    ScriptedConsent script({Reply::button_after([&] { swap_for_link(c.entry, home / ".ssh"); })});
    consent_ = script.hooks();
    const ActionResult result = run(Json{{"place", c.place}, {"path", c.path}});
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
    EXPECT_TRUE(result.data->is_null()) << c.path;
    EXPECT_EQ(script.dialog_calls(), 1u);
  }
}

}  // namespace
