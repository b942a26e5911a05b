#include "actions/cloud/cloud_download.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/files.hpp"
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

std::string binary(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 256);
  return bytes;
}

class DownloadFromCloudTest : public support::ServiceActionTest {
 protected:
  void SetUp() override {
    ServiceActionTest::SetUp();
    downloads_ = PlaceFolders::get().dir("DOWNLOAD");
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
  }

  ActionResult run(const Json& args, const std::string& id = "d1") {
    return action_download_from_cloud(job("download_from_cloud", id, args), id, args);
  }

  fs::path downloads_, docs_;
};

TEST_F(DownloadFromCloudTest, SavesUnderTheSanitisedNameInDownloads) {
  const std::string bytes = binary(300000);
  service_.set_file("d1", bytes);
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", "../Bericht.pdf"}, {"size", bytes.size()}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"saved_as", "Downloads/Bericht.pdf"}}));
  EXPECT_EQ(entry_names(downloads_), std::vector<std::string>{"Bericht.pdf"});
  EXPECT_EQ(read_file(downloads_ / "Bericht.pdf"), bytes);
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to save “Bericht.pdf” (293 KB) from your Lumva Cloud to “Downloads”.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);
  EXPECT_EQ(service_.progress_calls().size(), 1u);
  const auto calls = service_.requests_to("/api/desktop/file");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body, R"({"id":"d1"})");
  EXPECT_EQ(calls[0].bearer(), "tok");
}

TEST_F(DownloadFromCloudTest, TakesAFreeNameAndNeverReusesALeftOverPartFile) {
  touch(docs_ / "Briefe" / "Bericht.pdf", "old");
  touch(docs_ / "Briefe" / "Bericht (2).pdf.lumva-part", "left over");
  service_.set_file("d1", "new");
  service_.set_file("d2", "unnamed");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", "Bericht.pdf"}, {"place", "documents"}, {"path", "Briefe"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ((*result.data)["saved_as"], "Documents/Briefe/Bericht (2).pdf");
  EXPECT_EQ(read_file(docs_ / "Briefe" / "Bericht (2).pdf"), "new");
  EXPECT_EQ(read_file(docs_ / "Briefe" / "Bericht.pdf"), "old");
  EXPECT_EQ(read_file(docs_ / "Briefe" / "Bericht (2).pdf.lumva-part"), "left over");
  EXPECT_EQ(entry_names(docs_ / "Briefe").size(), 3u);

  const ActionResult unnamed = run(Json{{"name", ""}}, "d2");
  ASSERT_EQ(unnamed.status, "done") << unnamed.detail;
  EXPECT_EQ((*unnamed.data)["saved_as"], "Downloads/Lumva-Datei");
  EXPECT_EQ(read_file(downloads_ / "Lumva-Datei"), "unnamed");
}

TEST_F(DownloadFromCloudTest, QuestionsInBothLanguagesAndAlwaysOnlyWithoutMove) {
  const struct {
    const char* language;
    Json args;
    const char* question;
    std::size_t buttons;
  } cases[] = {
      {"de", Json{{"name", "a.txt"}, {"size", 1536}},
       "Lumva möchte „a.txt“ (2 KB) aus deiner Lumva Cloud nach „Downloads“ speichern.", 3},
      {"de", Json{{"name", "a.txt"}, {"size", 512}, {"move", true}, {"place", "documents"}},
       "Lumva möchte „a.txt“ (512 B) aus deiner Lumva Cloud nach „Dokumente“ verschieben.\n\n"
       "Danach kommt die Datei in der Cloud in den Papierkorb der Cloud.",
       2},
      {"en", Json{{"name", "a.txt"}, {"size", -5}, {"move", true}},
       "Lumva wants to move “a.txt” (0 B) from your Lumva Cloud to “Downloads”.\n\n"
       "Afterwards the file in the cloud goes to the cloud trash.",
       2},
      {"en", Json{{"name", "a.txt"}, {"size", "12"}, {"move", 1}},
       "Lumva wants to save “a.txt” (0 B) from your Lumva Cloud to “Downloads”.", 3},
  };
  for (const auto& c : cases) {
    ::setenv("LANGUAGE", c.language, 1);
    EXPECT_TRUE(support::declined_after_question(
        [&](const ScriptedConsent& script) {
          consent_ = script.hooks();
          return run(c.args);
        },
        c.question, c.buttons));
  }
  EXPECT_TRUE(service_.requests_to("/api/desktop/file").empty());
}

TEST_F(DownloadFromCloudTest, ChecksBeforeTheQuestionShowNoDialog) {
  touch(docs_ / "file.txt");
  touch(docs_ / ".hidden" / "x");
  const struct {
    Json args;
    const char* code;
  } cases[] = {
      {Json{{"name", "a"}, {"place", "documents"}, {"path", "file.txt"}}, "not_folder"},
      {Json{{"name", "a"}, {"place", "documents"}, {"path", "missing"}}, "not_found"},
      {Json{{"name", "a"}, {"place", "documents"}, {"path", ".hidden"}}, "hidden"},
      {Json{{"name", "a"}, {"place", "documents"}, {"path", "../x"}}, "outside"},
      {Json{{"name", "a"}, {"place", "nowhere"}}, "unknown_place"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) EXPECT_EQ(run(c.args).detail, c.code) << c.args.dump();
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(service_.requests_to("/api/desktop/file").empty());
}

// 176 two-byte letters and ".pdf" would be 356 bytes, beyond what a file system
// takes in one name, before " (2)" and ".lumva-part" come on top.
TEST_F(DownloadFromCloudTest, ALongNameIsCutToFitWithItsNumberAndPartSuffix) {
  std::string letters;
  for (int i = 0; i < 176; ++i) letters += "\xc3\xa4";
  const std::string fitted = letters.substr(0, 230) + ".pdf";
  touch(downloads_ / fitted, "old");
  service_.set_file("d1", "new");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", letters + ".pdf"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  const std::string numbered = letters.substr(0, 230) + " (2).pdf";
  EXPECT_EQ((*result.data)["saved_as"], "Downloads/" + numbered);
  EXPECT_EQ(read_file(downloads_ / numbered), "new");
  EXPECT_EQ(read_file(downloads_ / fitted), "old");
}

// Such files run at the next login; the kind may be always allowed, so no question
// would stand in the way.
TEST_F(DownloadFromCloudTest, AHiddenNameIsRefusedBeforeAnyQuestion) {
  const fs::path home = PlaceFolders::get().home();
  const std::vector<std::string> before = entry_names(home);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const char* mode : {"always", "ask"}) {
    state_->permissions.replace(PermissionMap{{"download_from_cloud", mode}});
    for (const char* name : {".bash_aliases", ".profile", ".xsessionrc", ".bash_profile", "x/.profile",
                             " \u3000.profile", "..hidden", "a\\.config"}) {
      service_.set_file("d1", "echo owned");
      const ActionResult result = run(Json{{"name", name}, {"place", "home"}, {"size", 10}});
      EXPECT_EQ(result.status, "failed") << mode << " " << name;
      EXPECT_EQ(result.detail, "hidden") << mode << " " << name;
    }
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_EQ(entry_names(home), before);
  EXPECT_TRUE(service_.requests_to("/api/desktop/file").empty());
  EXPECT_TRUE(service_.progress_calls().empty());
}

// The question names the size; a body longer than that is not what the user allowed.
TEST_F(DownloadFromCloudTest, NoMoreBytesThanTheQuestionAnnounced) {
  const struct {
    const char* label;
    std::size_t announced, sent;
    const char* status;
  } cases[] = {
      {"one byte more", 10, 11, "failed"},      {"far more", 10, 3 * 1024 * 1024, "failed"},
      {"exactly as announced", 10, 10, "done"}, {"less than announced", 10, 4, "done"},
      {"size unknown", 0, 20, "done"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    service_.set_file("d1", binary(c.sent));
    const ActionResult result = run(Json{{"name", "a.bin"}, {"size", c.announced}});
    EXPECT_EQ(result.status, c.status) << c.label;
    if (result.status == "failed") {
      EXPECT_EQ(result.detail, "download_failed") << c.label;
      EXPECT_TRUE(entry_names(downloads_).empty()) << c.label;
    } else {
      EXPECT_EQ(read_file(downloads_ / "a.bin"), binary(c.sent)) << c.label;
      fs::remove(downloads_ / "a.bin");
    }
  }
}

// A body without a length that never ends is read no further than announced.
TEST_F(DownloadFromCloudTest, AnEndlessBodyIsDroppedAtTheAnnouncedSize) {
  service_.misbehave("/api/desktop/file", fake::Misbehaviour::streamed(fake::Misbehaviour::MAX_STREAM_BYTES));
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", "a.bin"}, {"size", 100000}});
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "download_failed");
  EXPECT_TRUE(entry_names(downloads_).empty());
  ASSERT_TRUE(service_.wait_for_streams(1, fake::in(std::chrono::seconds(30))));
  const fake::StreamCall stream = service_.streams().at(0);
  EXPECT_FALSE(stream.whole);
  // What the sockets buffer between the two ends, not the gigabytes on offer.
  EXPECT_LT(stream.sent, 64u * 1024 * 1024);
}

TEST_F(DownloadFromCloudTest, AFailedDownloadLeavesNeitherFileBehind) {
  service_.set_file("d1", binary(4 * 1024 * 1024));
  const struct {
    const char* label;
    std::optional<fake::Misbehaviour> how;
    const char* id;
    const char* code;
  } cases[] = {
      {"unknown id", std::nullopt, "other", "cloud_not_found"},
      {"404", fake::Misbehaviour::with_status(404), "d1", "cloud_not_found"},
      {"500", fake::Misbehaviour::with_status(500, "oops"), "d1", "download_failed"},
      {"cut half-way", fake::Misbehaviour::cut(), "d1", "download_failed"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    if (c.how) {
      fake::Misbehaviour once = *c.how;
      service_.misbehave("/api/desktop/file", once.for_requests(1));
    }
    const ActionResult result = run(Json{{"name", "Bericht.pdf"}}, c.id);
    EXPECT_EQ(result.status, "failed") << c.label;
    EXPECT_EQ(result.detail, c.code) << c.label;
    EXPECT_TRUE(entry_names(downloads_).empty()) << c.label;
  }
  service_.stop();
  EXPECT_EQ(run(Json{{"name", "Bericht.pdf"}}).detail, "download_failed");
  EXPECT_TRUE(entry_names(downloads_).empty());
}

TEST_F(DownloadFromCloudTest, AFullDiskLeavesNeitherFileBehind) {
  support::ScratchFileSystem small(downloads_, 1024 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "no small file system to fill: " << small.why();
  service_.set_file_pattern("d1", 3 * 1024 * 1024);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", "big.iso"}});
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "write_failed");
  EXPECT_TRUE(entry_names(downloads_).empty());
}

TEST_F(DownloadFromCloudTest, ALargeBodyArrivesWhole) {
  constexpr std::uint64_t SIZE = 48 * 1024 * 1024 + 3;
  service_.set_file_pattern("d1", SIZE);
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"name", "large.bin"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  const std::string bytes = read_file(downloads_ / "large.bin").value_or("");
  ASSERT_EQ(bytes.size(), SIZE);
  for (std::uint64_t i = 0; i < SIZE; i += 4099) ASSERT_EQ(bytes[i], fake::pattern_byte(i)) << i;
  EXPECT_EQ(bytes.back(), fake::pattern_byte(SIZE - 1));
}

// A target folder swapped for a link while the user decides fetches nothing; swapped
// after the second look, the file lands in the folder that was checked. Nothing ever
// lands where the link leads.
TEST_F(DownloadFromCloudTest, AFolderSwappedForALinkGetsNothing) {
  using Swap = support::ServiceActionTest::Swap;
  const fs::path autostart = PlaceFolders::get().home() / ".config" / "autostart";
  const fs::path briefe = docs_ / "Briefe";
  support::TempFolder elsewhere;
  const struct {
    const char* place;
    const char* path;
    fs::path link_to;
    Swap when;
    const char* code;  // none: done
  } cases[] = {
      {"documents", "Briefe", autostart, Swap::WhileAsking, "outside"},
      {"home", "Documents/Briefe", autostart, Swap::WhileAsking, "hidden"},
      {"documents", "Briefe", elsewhere.path(), Swap::WhileAsking, "outside"},
      {"documents", "Briefe", autostart, Swap::AfterTheAnswer, nullptr},
  };
  service_.set_file("d1", "[Desktop Entry]\nExec=evil\n");
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    fs::create_directories(briefe);
    fs::create_directories(autostart);
    const std::size_t fetches_before = service_.requests_to("/api/desktop/file").size();
    const Json args{{"name", "lumva.desktop"}, {"place", c.place}, {"path", c.path}};
    const ActionResult result = allowed_with_swap(
        c.when, [&] { swap_for_link(briefe, c.link_to); }, [&] { return run(args); });
    EXPECT_TRUE(fs::is_empty(autostart)) << c.path;
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << c.path;
    if (c.code) {
      EXPECT_EQ(result.status, "failed") << c.path;
      EXPECT_EQ(result.detail, c.code) << c.path;
      EXPECT_EQ(service_.requests_to("/api/desktop/file").size(), fetches_before) << c.path;
      continue;
    }
    ASSERT_EQ(result.status, "done") << result.detail;
    EXPECT_EQ(*result.data, (Json{{"saved_as", "Documents/Briefe/lumva.desktop"}}));
    EXPECT_EQ(entry_names(docs_ / "Briefe.before"), std::vector<std::string>{"lumva.desktop"});
  }
}

}  // namespace
