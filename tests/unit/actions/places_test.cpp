#include "actions/places.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/place_folders.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;

namespace {

// A file whose canonical path is longer than PATH_MAX while the path through the
// links is short: it exists, but cannot be canonicalised. Returns the short path
// relative to `base`.
std::string make_uncanonicalisable(const fs::path& base) {
  const std::string segment(200, 'd');
  std::string link_target;
  for (int i = 0; i < 7; ++i) link_target += (i ? "/" : "") + segment;
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::string relative;
  for (int link = 0; link < 4; ++link) {
    const std::string name = "chain" + std::to_string(link);
    ::symlinkat(link_target.c_str(), fd, name.c_str());
    relative += name + "/";
    for (int i = 0; i < 7; ++i) {
      ::mkdirat(fd, segment.c_str(), 0755);
      const int next = ::openat(fd, segment.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
  }
  ::close(::openat(fd, "deep.txt", O_CREAT | O_WRONLY, 0644));
  ::close(fd);
  return relative + "deep.txt";
}

class PlacesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& folders = PlaceFolders::get();
    folders.clear();
    const fs::path docs = folders.dir("DOCUMENTS");
    fs::create_directories(docs / "Briefe" / "2024");
    fs::create_directories(docs / "a" / "b");
    fs::create_directories(docs / ".secret");
    support::touch(docs / "...");
    support::touch(docs / "a.b");
    fs::create_directories(folders.root() / "elsewhere" / "inner");
    fs::create_directory_symlink(folders.root() / "elsewhere", docs / "out");
    fs::create_directory_symlink(docs / "Briefe", docs / "inlink");
    fs::create_directory_symlink("../../snap", docs / "a" / "tosnap");
    fs::create_symlink(docs / "missing", docs / "broken");
    fs::create_directories(folders.home() / "snap" / "app");
    fs::create_directories(folders.home() / "snapshots" / "x");
    fs::create_directories(folders.home() / ".config");
    // Links whose own names are plain but which lead into hidden folders.
    support::touch(folders.home() / ".ssh" / "id_rsa");
    support::touch(docs / ".secret" / "note.txt");
    fs::create_directory_symlink(folders.home() / ".ssh", docs / "keys");
    fs::create_directory_symlink(".secret", docs / "notes");
    fs::create_symlink(".secret/note.txt", docs / "note-link.txt");
    chain_ = make_uncanonicalisable(docs);
  }
  void SetUp() override { ::setenv("LANGUAGE", "en", 1); }

  static inline std::string chain_;
};

struct Case {
  std::string place;
  std::string path;
  bool must_exist;
  std::string code;         // empty: accepted
  std::string target = {};  // relative to the place folder, when accepted
  std::string display = {};
};

TEST_F(PlacesTest, ResolvesOrRefusesEachPath) {
  const Case cases[] = {
      {"nowhere", "", true, "unknown_place"},
      {"Documents", "", true, "unknown_place"},
      {"documents", "", true, "", "", "Documents"},
      {"documents", "///", true, "", "", "Documents"},
      {"documents", " / \\  \t/ ", true, "", "", "Documents"},
      {"documents", "Briefe/2024", true, "", "Briefe/2024", "Documents/Briefe/2024"},
      {"documents", "a\\b", true, "", "a/b", "Documents/a/b"},
      {"documents", "a/b", true, "", "a/b", "Documents/a/b"},
      {"documents", "a//b/", true, "", "a/b", "Documents/a/b"},
      {"documents", "  a \u00a0/\tb\n", true, "", "a/b", "Documents/a/b"},
      {"documents", "a.b", true, "", "a.b", "Documents/a.b"},
      {"documents", ".", true, "outside"},
      {"documents", "..", true, "outside"},
      {"documents", "a/./b", true, "outside"},
      {"documents", "a/../b", true, "outside"},
      {"documents", " .. ", false, "outside"},
      {"documents", "a\tb", false, "outside"},
      {"documents", "a\nb", false, "outside"},
      {"documents",
       "\x01"
       "a",
       false, "outside"},
      {"documents", "new\x1f", false, "outside"},
      {"documents", "...", true, "hidden"},
      {"documents", ".secret", true, "hidden"},
      {"documents", ".secret/x", false, "hidden"},
      {"documents", ".not-there", true, "not_found"},
      {"documents", ".not-there", false, "", ".not-there", "Documents/.not-there"},
      {"documents", "missing/deeper", true, "not_found"},
      {"documents", "missing/deeper", false, "", "missing/deeper", "Documents/missing/deeper"},
      {"documents", "broken", true, "not_found"},
      {"documents", "inlink/2024", true, "", "inlink/2024", "Documents/inlink/2024"},
      {"documents", "out", true, "outside"},
      {"documents", "out/inner", true, "outside"},
      {"documents", "out/new", true, "not_found"},
      {"documents", "out/new", false, "", "out/new", "Documents/out/new"},
      {"documents", "a/tosnap", true, "outside"},
      {"home", "Documents/a/tosnap", true, "hidden"},
      {"home", "Documents/a/tosnap/app", true, "hidden"},
      {"documents", chain_, true, "not_found"},
      {"home", ".config", true, "hidden"},
      {"home", "snap", true, "hidden"},
      {"home", "snap/app", true, "hidden"},
      {"home", "snap/app/new", false, "hidden"},
      {"home", "snapshots/x", true, "", "snapshots/x", "User folder/snapshots/x"},
      {"home", "Documents/Briefe", true, "", "Documents/Briefe", "User folder/Documents/Briefe"},
      {"home", "Documents/keys/id_rsa", true, "hidden"},
      {"home", "Documents/keys", true, "hidden"},
      {"documents", "keys", true, "outside"},
      {"documents", "notes", true, "hidden"},
      {"documents", "notes/note.txt", true, "hidden"},
      {"documents", "note-link.txt", true, "hidden"},
      {"documents", "notes/new", false, "hidden"},
      {"home", "Documents/notes/note.txt", true, "hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place + " | " + c.path + (c.must_exist ? " | must exist" : ""));
    const auto resolved = resolve_place_path(c.place, c.path, c.must_exist ? MustExist::Yes : MustExist::No);
    if (!c.code.empty()) {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().status, "failed");
      EXPECT_EQ(resolved.error().detail, c.code);
      EXPECT_TRUE(resolved.error().data->is_null());
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().detail;
    const fs::path dir = *place_dir(c.place);
    EXPECT_EQ(resolved->place_dir, dir);
    EXPECT_EQ(resolved->target, c.target.empty() ? dir : dir / c.target);
    EXPECT_EQ(resolved->display, c.display);
  }
}

TEST_F(PlacesTest, DisplayFollowsTheLanguage) {
  ::setenv("LANGUAGE", "de", 1);
  const auto resolved = resolve_place_path("documents", "Briefe\\2024", MustExist::Yes);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->display, "Dokumente/Briefe/2024");
  EXPECT_EQ(place_label("home"), "Benutzerordner");
  ::setenv("LANGUAGE", "en", 1);
  EXPECT_EQ(place_label("home"), "User folder");
  EXPECT_EQ(place_label("pictures"), "Pictures");
  EXPECT_EQ(place_label("cloud"), "cloud");
}

TEST_F(PlacesTest, SpecialFolderThatIsTheHomeFolderIsNoPlace) {
  auto& folders = PlaceFolders::get();
  folders.set_user_dirs(
      {{"DOCUMENTS", "$HOME/Documents"}, {"MUSIC", "$HOME/"}, {"PICTURES", folders.home().string() + "/"}});
  EXPECT_EQ(place_dir("documents"), folders.dir("DOCUMENTS"));
  EXPECT_EQ(place_dir("music"), std::nullopt);
  EXPECT_EQ(place_dir("pictures"), std::nullopt);
  EXPECT_EQ(place_dir("home"), folders.home());
  const auto resolved = resolve_place_path("music", "", MustExist::Yes);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().detail, "unknown_place");
  folders.reset_user_dirs();
  EXPECT_EQ(place_dir("music"), folders.dir("MUSIC"));
}

TEST_F(PlacesTest, PlaceFolderThatLeadsIntoAHiddenFolderHidesItsContents) {
  auto& folders = PlaceFolders::get();
  fs::create_directory_symlink(folders.home() / ".ssh", folders.home() / "Tunes");
  folders.set_user_dirs({{"MUSIC", "$HOME/Tunes"}, {"DOCUMENTS", "$HOME/Documents"}});
  for (const char* path : {"", "id_rsa"}) {
    const auto resolved = resolve_place_path("music", path, MustExist::Yes);
    ASSERT_FALSE(resolved.has_value()) << path;
    EXPECT_EQ(resolved.error().detail, "hidden") << path;
  }
  EXPECT_TRUE(resolve_place_path("documents", "Briefe", MustExist::Yes).has_value());
  fs::remove(folders.home() / "Tunes");
  folders.reset_user_dirs();
}

// GLib reads the user folders once per process and keeps a folder that was set
// before, so an unset one is seen only in a fresh process.
TEST(UnsetSpecialFolder, IsNoPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string root = (fs::temp_directory_path() / "lumva-unset-XXXXXX").string();
        if (!::mkdtemp(root.data())) std::_Exit(2);
        fs::create_directories(fs::path(root) / "home" / "Documents");
        fs::create_directories(fs::path(root) / "config");
        std::ofstream(fs::path(root) / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        const bool ok = place_dir("documents").has_value() && !place_dir("videos") && !place_dir("music") &&
                        !resolve_place_path("videos", "", MustExist::No).has_value();
        support::remove_tree(root);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PlacesTest, ProtectedRootCoversItselfAndBelowOnly) {
  const fs::path home = PlaceFolders::get().home();
  const struct {
    fs::path path;
    bool is_protected;
  } cases[] = {
      {home / "snap", true},
      {home / "snap/", true},
      {home / "snap" / "app" / "x", true},
      {home / "snapshots", false},
      {home / "snapshots" / "x", false},
      {home / "snap.txt", false},
      {home, false},
      {"/snap", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_protected_path(c.path), c.is_protected) << c.path;
}

TEST(PathText, NormalizesTrailingSlashesAndBadBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/", "/"},
      {"//", ""},
      {"///", ""},
      {"/a/b/", "/a/b"},
      {"a//", "a"},
      {"", ""},
      {"ab", "ab"},
      {"/x/\xff\xfe", "/x/\uFFFD\uFFFD"},
      {"\xe2\x82", "\uFFFD"},
      {"caf\xc3\xa9/", "caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path_text(c.in), c.out) << c.in;
}

TEST(PathText, FileNameIsTheLastRealComponent) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b.txt", "b.txt"},  {"/a/b/", "b"},
      {"a/.", "a"},           {"name", "name"},
      {"/", std::nullopt},    {"", std::nullopt},
      {"a/..", std::nullopt}, {"..", std::nullopt},
      {".", std::nullopt},    {"/x/\xff.txt", "\uFFFD.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_text(c.in), c.out) << c.in;
}

}  // namespace
