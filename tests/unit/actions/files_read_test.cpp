#include "actions/files/files_read.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fake_service/fake_service.hpp"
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
using support::swap_for_link;
using support::touch;

namespace {

// A file of that size without writing its bytes.
void sparse_file(const fs::path& path, std::uint64_t size) {
  touch(path);
  fs::resize_file(path, size);
}

class ReadFileTest : public support::ServiceActionTest {
 protected:
  void SetUp() override {
    ServiceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
  }

  ActionResult run(const std::string& path, const std::string& id = "r1") {
    const Json args{{"place", "documents"}, {"path", path}};
    return action_read_file(job("read_file", id, args), id, args);
  }

  fs::path docs_;
};

TEST_F(ReadFileTest, SendsTheBytesAfterProgressAndAnswersOnlyTheSize) {
  const std::string content("Bericht\0\x01\xff", 10);
  touch(docs_ / "Briefe" / "Bericht März.txt", content);
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run("Briefe/Bericht März.txt", "read-7");
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"size", 10}}));  // the upload's reply holds more keys

  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to read “Documents/Briefe/Bericht März.txt” (10 B).\n\nThe content is sent to Lumva for "
            "this. No copy is stored in your Lumva Cloud.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);
  const auto uploads = service_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].id, "read-7");
  EXPECT_EQ(uploads[0].file_name, "Bericht März.txt");
  EXPECT_EQ(uploads[0].request.body, content);
  const auto progress = service_.progress_calls();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0].id, "read-7");
  EXPECT_LE(progress[0].received, uploads[0].request.received);
}

TEST_F(ReadFileTest, GermanQuestionNamesTheSize) {
  touch(docs_ / "big.bin.txt", std::string(1572864, 'x'));
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  EXPECT_EQ(run("big.bin.txt").status, "declined");
  EXPECT_EQ(script.questions()[0].text,
            "Lumva möchte „Dokumente/big.bin.txt“ (1,5 MB) lesen.\n\nDer Inhalt wird dafür an Lumva übertragen. In "
            "deiner Lumva Cloud wird keine Kopie abgelegt.");
}

TEST_F(ReadFileTest, EmptyTooLargeAndNotAFileAreRefusedWithoutAQuestion) {
  touch(docs_ / "empty.txt");
  sparse_file(docs_ / "huge.txt", READ_MAX_BYTES + 1);
  fs::create_directories(docs_ / "folder");
  ASSERT_EQ(::mkfifo((docs_ / "pipe").c_str(), 0600), 0);
  // A link that leads into a hidden folder the question would not name.
  touch(docs_ / ".private" / "id_rsa", "secret key");
  fs::create_directory_symlink(docs_ / ".private", docs_ / "keys");
  const struct {
    const char* path;
    const char* code;
  } cases[] = {
      {"empty.txt", "empty"}, {"huge.txt", "too_large"}, {"folder", "not_file"},    {"pipe", "not_file"},
      {"", "not_file"},       {"gone.txt", "not_found"}, {"keys/id_rsa", "hidden"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    const ActionResult result = run(c.path);
    EXPECT_EQ(result.status, "failed") << c.path;
    EXPECT_EQ(result.detail, c.code) << c.path;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_TRUE(service_.progress_calls().empty());
  EXPECT_TRUE(service_.uploads().empty());
}

TEST_F(ReadFileTest, ExactlyTheLimitIsAskedAboutAndARefusalSendsNothing) {
  sparse_file(docs_ / "limit.txt", READ_MAX_BYTES);
  ScriptedConsent script({Reply::button(1), Reply::timeout()});
  consent_ = script.hooks();
  EXPECT_EQ(run("limit.txt").status, "declined");  // the second of two buttons is Cancel
  const ActionResult late = run("limit.txt");
  EXPECT_EQ(late.status, "failed");
  EXPECT_EQ(late.detail, "confirmed_late");
  EXPECT_EQ(script.dialog_calls(), 2u);
  EXPECT_TRUE(service_.progress_calls().empty());
  EXPECT_TRUE(service_.uploads().empty());
}

TEST_F(ReadFileTest, TheUploadsRefusalIsTheResult) {
  touch(docs_ / "a.txt", "abc");
  const struct {
    int status;
    const char* body;
    const char* code;
  } cases[] = {
      {413, "", "too_large"},
      {500, R"({"error":"quota_exceeded"})", "quota_exceeded"},
      {502, "<html>", "upload_failed"},
  };
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const auto& c : cases) {
    service_.misbehave("/api/desktop/upload", fake::Misbehaviour::with_status(c.status, c.body));
    const ActionResult result = run("a.txt");
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, c.code);
    EXPECT_TRUE(result.data->is_null());
  }
}

// The question names one file. A name on the way swapped for a link while the user
// decides is refused; one swapped after the second look still sends what was asked about.
TEST_F(ReadFileTest, ANameSwappedForALinkSendsNothingElse) {
  using Swap = support::ServiceActionTest::Swap;
  const fs::path home = PlaceFolders::get().home();
  const fs::path report = docs_ / "Briefe" / "report.txt";
  support::TempFolder elsewhere;
  const struct {
    const char* place;
    std::string path;
    fs::path entry, link_to;
    Swap when;
    const char* code;  // none: done
  } cases[] = {
      {"documents", "Briefe/report.txt", report, home / ".ssh" / "id_rsa", Swap::WhileAsking, "outside"},
      {"home", "Documents/Briefe/report.txt", report, home / ".ssh" / "id_rsa", Swap::WhileAsking, "hidden"},
      {"documents", "Briefe/report.txt", docs_ / "Briefe", elsewhere.path(), Swap::WhileAsking, "outside"},
      {"documents", "Briefe/report.txt", report, home / ".ssh" / "id_rsa", Swap::AfterTheAnswer, nullptr},
      {"documents", "Briefe/report.txt", docs_ / "Briefe", elsewhere.path(), Swap::AfterTheAnswer, nullptr},
  };
  touch(elsewhere.path() / "report.txt", "elsewhere");
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(report, "report");
    touch(home / ".ssh" / "id_rsa", "PRIVATE KEY");
    const std::size_t uploads_before = service_.uploads().size();
    const Json args{{"place", c.place}, {"path", c.path}};
    const ActionResult result = allowed_with_swap(
        c.when, [&] { swap_for_link(c.entry, c.link_to); },
        [&] { return action_read_file(job("read_file", "r1", args), "r1", args); });
    const auto uploads = service_.uploads();
    if (c.code) {
      EXPECT_EQ(result.status, "failed") << c.path;
      EXPECT_EQ(result.detail, c.code) << c.path;
      EXPECT_EQ(uploads.size(), uploads_before) << c.path;
      continue;
    }
    ASSERT_EQ(result.status, "done") << c.path << " " << result.detail;
    EXPECT_EQ(*result.data, (Json{{"size", 6}}));
    ASSERT_EQ(uploads.size(), uploads_before + 1) << c.path;
    EXPECT_EQ(uploads.back().request.body, "report");
    EXPECT_EQ(uploads.back().file_name, "report.txt");
  }
}

}  // namespace
