#include "actions/files/files_find.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "actions/places.hpp"
#include "fake_service/fake_service.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/place_folders.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::touch;

namespace {

// The names of a folder in the order the system returns them.
std::vector<std::string> read_order(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  while (const dirent* entry = handle ? ::readdir(handle) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (handle) ::closedir(handle);
  return names;
}

std::vector<std::string> paths_of(const FindOutcome& outcome) {
  std::vector<std::string> paths;
  for (const auto& match : outcome.matches) paths.push_back(match.place + ":" + match.path);
  return paths;
}

MonotonicNow real_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

// Each reading of this clock is one second later than the one before.
MonotonicNow ticking_clock() {
  auto ticks = std::make_shared<int>(0);
  return [ticks] { return std::chrono::steady_clock::time_point(std::chrono::seconds((*ticks)++)); };
}

void set_mtime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds}, {static_cast<time_t>(seconds), nanoseconds}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlaceFolders::get().clear();
    base_ = PlaceFolders::get().root() / "walk";
    support::remove_tree(base_);
    fs::create_directories(base_);
  }
  void TearDown() override { support::remove_tree(base_); }

  fs::path base_;
};

TEST_F(SearchTest, DepthFirstOverAStackInReadOrder) {
  const fs::path root = base_ / "p";
  fs::create_directories(root / "xa");
  fs::create_directories(root / "xb" / "xbb");
  touch(root / "xc.txt");
  touch(root / "xa" / "xa1.txt");
  touch(root / "xb" / "xb1.txt");
  touch(root / "xb" / "xbb" / "xbb1.txt");

  // The expected walk, spelled out: the folder whole, then its last pushed subfolder.
  std::vector<std::string> expected;
  std::vector<std::string> stack;
  for (const auto& name : read_order(root)) {
    expected.push_back("k:" + name);
    if (name != "xc.txt") stack.push_back(name);
  }
  while (!stack.empty()) {
    const std::string folder = stack.back();
    stack.pop_back();
    for (const auto& name : read_order(root / folder)) {
      expected.push_back("k:" + folder + "/" + name);
      if (name == "xbb") stack.push_back(folder + "/" + name);
    }
  }
  const FindOutcome outcome = search_roots({{"k", root}}, "x", real_clock());
  EXPECT_EQ(paths_of(outcome), expected);
  EXPECT_TRUE(outcome.complete);
}

TEST_F(SearchTest, MatchesNamesCaseInsensitivelyAndReportsOwnMetadata) {
  const fs::path root = base_ / "p";
  touch(root / "xabcx.txt", "12345");
  fs::create_directories(root / "ABC");
  touch(root / "nothing.txt");
  touch(root / "\xc3\x84rger-abc.txt");  // "Ärger" has a non-ASCII name
  fs::create_directories(root / "target-dir-abc");
  touch(root / "target-dir-abc" / "inside.txt");
  fs::create_directory_symlink(root / "target-dir-abc", root / "link-abc");
  set_mtime(root / "xabcx.txt", 1600000000, 900000000);
  set_mtime(root / "ABC", -86400, 0);

  const FindOutcome outcome = search_roots({{"docs", root}}, "abc", real_clock());
  std::map<std::string, FindMatch> by_path;
  for (const auto& match : outcome.matches) by_path[match.path] = match;
  ASSERT_EQ(by_path.size(), 5u) << testing::PrintToString(paths_of(outcome));
  EXPECT_EQ(by_path["xabcx.txt"], (FindMatch{"docs", "xabcx.txt", false, 5, 1600000000}));
  EXPECT_EQ(by_path["ABC"], (FindMatch{"docs", "ABC", true, 0, 0}));
  EXPECT_TRUE(by_path.count("\xc3\x84rger-abc.txt"));
  EXPECT_TRUE(by_path["target-dir-abc"].folder);
  // A link to a folder is the link itself: no folder, its own size, not entered.
  const FindMatch link = by_path["link-abc"];
  EXPECT_FALSE(link.folder);
  EXPECT_EQ(link.size, (root / "target-dir-abc").string().size());

  const FindOutcome inside = search_roots({{"docs", root}}, "inside", real_clock());
  EXPECT_EQ(paths_of(inside), std::vector<std::string>{"docs:target-dir-abc/inside.txt"});
}

TEST_F(SearchTest, HiddenNamesAndProtectedFoldersAreNeitherMatchedNorEntered) {
  const fs::path home = PlaceFolders::get().home();
  fs::create_directories(home / ".config-needle" / "needle-inside");
  fs::create_directories(home / "snap" / "needle-app");
  touch(home / "snap" / "needle.txt");
  touch(home / "snapshots" / "needle.txt");
  touch(home / "Documents" / ".needle");
  touch(home / "Documents" / "needle.md");

  const FindOutcome outcome = search_roots({{"home", home}}, "needle", real_clock());
  auto paths = paths_of(outcome);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"home:Documents/needle.md", "home:snapshots/needle.txt"}));

  // A place folder that itself lies in the protected folder yields nothing.
  EXPECT_TRUE(search_roots({{"k", home / "snap"}}, "needle", real_clock()).matches.empty());
  EXPECT_TRUE(search_roots({{"k", home / "snap/"}}, "needle", real_clock()).matches.empty());
}

TEST_F(SearchTest, DepthEightIsSeenAndDepthNineIsNot) {
  fs::path deep = base_ / "p";
  for (int depth = 1; depth <= 7; ++depth) deep /= "l" + std::to_string(depth);
  touch(deep / "hit8.txt");
  fs::create_directories(deep / "hitdir8");
  touch(deep / "hitdir8" / "hit9.txt");
  touch(deep / "l8" / "hit9b.txt");

  const FindOutcome outcome = search_roots({{"k", base_ / "p"}}, "hit", real_clock());
  auto paths = paths_of(outcome);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"k:l1/l2/l3/l4/l5/l6/l7/hit8.txt", "k:l1/l2/l3/l4/l5/l6/l7/hitdir8"}));
  EXPECT_TRUE(outcome.complete);
}

TEST_F(SearchTest, FiftyMatchesStopTheSearchOnlyWhenMoreIsRead) {
  const fs::path a = base_ / "a", b = base_ / "b", c = base_ / "c", empty = base_ / "empty";
  for (int i = 0; i < 30; ++i) touch(a / ("m" + std::to_string(i)));
  for (int i = 0; i < 20; ++i) touch(b / ("m" + std::to_string(i)));
  touch(c / "other");
  fs::create_directories(empty);

  // The 50th match is the very last entry read.
  FindOutcome outcome = search_roots({{"a", a}, {"b", b}, {"e", empty}}, "m", real_clock());
  EXPECT_EQ(outcome.matches.size(), 50u);
  EXPECT_TRUE(outcome.complete);

  // One more entry after the 50th match.
  outcome = search_roots({{"a", a}, {"b", b}, {"c", c}}, "m", real_clock());
  EXPECT_EQ(outcome.matches.size(), 50u);
  EXPECT_FALSE(outcome.complete);

  // A place that is no folder is skipped silently.
  outcome = search_roots({{"x", base_ / "missing"}, {"a", a}}, "m", real_clock());
  EXPECT_EQ(outcome.matches.size(), 30u);
  EXPECT_TRUE(outcome.complete);
}

TEST_F(SearchTest, FifteenSecondsExactlyStillGoOn) {
  // With one second per reading, the n-th entry is read n seconds after the start.
  const fs::path fifteen = base_ / "fifteen", sixteen = base_ / "sixteen";
  for (int i = 0; i < 15; ++i) touch(fifteen / ("m" + std::to_string(i)));
  for (int i = 0; i < 16; ++i) touch(sixteen / ("m" + std::to_string(i)));

  FindOutcome outcome = search_roots({{"k", fifteen}}, "m", ticking_clock());
  EXPECT_EQ(outcome.matches.size(), 15u);
  EXPECT_TRUE(outcome.complete);

  outcome = search_roots({{"k", sixteen}}, "m", ticking_clock());
  std::vector<std::string> first_fifteen;
  for (const auto& name : read_order(sixteen)) first_fifteen.push_back("k:" + name);
  first_fifteen.resize(15);
  EXPECT_EQ(paths_of(outcome), first_fifteen);
  EXPECT_FALSE(outcome.complete);
}

TEST_F(SearchTest, SixtyThousandEntriesAreReadAndNoMore) {
  const fs::path big = base_ / "big";
  fs::create_directories(big);
  const int dir_fd = ::open(big.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir_fd, 0);
  for (int i = 0; i < 70000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    const int fd = ::openat(dir_fd, name, O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ::close(dir_fd);
  const std::vector<std::string> order = read_order(big);
  ASSERT_EQ(order.size(), 70000u);

  // The 60,000th entry read is still matched, the 60,001st never is.
  FindOutcome outcome = search_roots({{"k", big}}, order[59999], real_clock());
  EXPECT_EQ(paths_of(outcome), std::vector<std::string>{"k:" + order[59999]});
  EXPECT_FALSE(outcome.complete);
  outcome = search_roots({{"k", big}}, order[60000], real_clock());
  EXPECT_TRUE(outcome.matches.empty());
  EXPECT_FALSE(outcome.complete);

  // The bound counts over all places of one search.
  const fs::path small = base_ / "small";
  touch(small / "needle");
  outcome = search_roots({{"k", big}, {"s", small}}, "needle", real_clock());
  EXPECT_TRUE(outcome.matches.empty());
  EXPECT_FALSE(outcome.complete);

  // Exactly 60,000 entries are walked to the end.
  for (std::size_t i = 60000; i < order.size(); ++i) ::unlink((big / order[i]).c_str());
  outcome = search_roots({{"k", big}}, "nothing-like-this", real_clock());
  EXPECT_TRUE(outcome.complete);
}

class FindFilesActionTest : public support::ServiceActionTest {
 protected:
  ActionResult run(const Json& args, const std::string& id = "find-1") {
    return action_find_files(job("find_files", id, args), id, args);
  }
};

TEST_F(FindFilesActionTest, BlankQueryFailsWithoutQuestionOrProgress) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const Json& args : {Json{{"query", " \t\u3000 "}}, Json{{"query", ""}}, Json(), Json{{"place", "home"}}}) {
    const ActionResult result = run(args);
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, "empty");
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(service_.progress_calls().empty());
}

TEST_F(FindFilesActionTest, AsksReportsProgressAndSearchesTheSixPlaces) {
  auto& folders = PlaceFolders::get();
  touch(folders.dir("MUSIC") / "Needle Song.mp3", "abc");
  touch(folders.dir("DOCUMENTS") / "needles.txt", "x");
  touch(folders.home() / "needle-in-home.txt");
  set_mtime(folders.dir("DOCUMENTS") / "needles.txt", 1700000000, 0);

  ScriptedConsent script({Reply::button(0)});

  consent_ = script.hooks();
  const ActionResult result = run(Json{{"query", "  NEEDLE "}});
  ASSERT_EQ(result.status, "done") << result.detail;
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to search Desktop, Documents, Downloads, Pictures, Music, Videos for files with “NEEDLE” "
            "in the name.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);
  // The progress call is blocking, so it has arrived by the time the action returns.
  const auto progress = service_.wait_for_progress("find-1", fake::in(std::chrono::seconds(2)));
  EXPECT_TRUE(progress.has_value());
  if (progress) {
    EXPECT_EQ(progress->token, "tok");
  }

  const Json& data = *result.data;
  EXPECT_EQ(data["complete"], true);
  ASSERT_EQ(data["matches"].size(), 2u);
  // Documents comes before Music; keys go out sorted.
  EXPECT_EQ(data["matches"][0].dump(),
            R"({"folder":false,"modified":1700000000,"path":"needles.txt","place":"documents","size":1})");
  EXPECT_EQ(data["matches"][1]["place"], "music");
  EXPECT_EQ(data["matches"][1]["path"], "Needle Song.mp3");
}

TEST_F(FindFilesActionTest, OnePlaceOnlyAndUnknownPlacesFindNothing) {
  auto& folders = PlaceFolders::get();
  touch(folders.dir("DOCUMENTS") / "needle.txt");
  touch(folders.home() / "needle-in-home.txt");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  ActionResult result = run(Json{{"query", "needle"}, {"place", "home"}});
  ASSERT_EQ(result.status, "done");
  std::vector<std::string> paths;
  for (const auto& match : (*result.data)["matches"]) paths.push_back(match["path"]);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"Documents/needle.txt", "needle-in-home.txt"}));
  EXPECT_EQ(script.questions().back().text, "Lumva wants to search User folder for files with “needle” in the name.");

  ::setenv("LANGUAGE", "de", 1);
  result = run(Json{{"query", "needle"}, {"place", "cloud"}}, "find-2");
  EXPECT_EQ(result.status, "done");
  EXPECT_EQ(result.data->dump(), R"({"complete":true,"matches":[]})");
  EXPECT_EQ(script.questions().back().text, "Lumva möchte in cloud nach Dateien mit „needle“ im Namen suchen.");
}

TEST_F(FindFilesActionTest, PlaceLeadingIntoAProtectedOrHiddenFolderIsNotSearched) {
  auto& folders = PlaceFolders::get();
  touch(folders.home() / "snap" / "player" / "Music" / "needle.mp3");
  touch(folders.home() / ".stash" / "needle.key");
  touch(folders.dir("DOCUMENTS") / "needle.txt");
  fs::create_directory_symlink(folders.home() / "snap" / "player" / "Music", folders.home() / "Tunes");
  fs::create_directory_symlink(folders.home() / ".stash", folders.home() / "Clips");
  folders.set_user_dirs({{"DOCUMENTS", "$HOME/Documents"}, {"MUSIC", "$HOME/Tunes"}, {"VIDEOS", "$HOME/Clips"}});
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  ActionResult result = run(Json{{"query", "needle"}});
  ASSERT_EQ(result.status, "done");
  ASSERT_EQ((*result.data)["matches"].size(), 1u) << result.data->dump();
  EXPECT_EQ((*result.data)["matches"][0]["place"], "documents");
  for (const char* place : {"music", "videos"}) {
    result = run(Json{{"query", "needle"}, {"place", place}});
    EXPECT_EQ(result.data->dump(), R"({"complete":true,"matches":[]})") << place;
  }
}

TEST_F(FindFilesActionTest, DeclinedSearchSendsNoProgress) {
  ScriptedConsent script({Reply::button(2)});
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"query", "needle"}});
  EXPECT_EQ(result.status, "declined");
  EXPECT_TRUE(service_.progress_calls().empty());
}

}  // namespace
