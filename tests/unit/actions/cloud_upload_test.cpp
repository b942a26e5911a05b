#include "actions/cloud/cloud_upload.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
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

class UploadToCloudTest : public support::ServiceActionTest {
 protected:
  void SetUp() override {
    ServiceActionTest::SetUp();
    docs_ = PlaceFolders::get().dir("DOCUMENTS");
    trash_ = fs::path(g_get_user_data_dir()) / "Trash" / "files";
  }

  ActionResult run(const Json& args, const std::string& id = "u1") {
    return action_upload_to_cloud(job("upload_to_cloud", id, args), id, args);
  }

  fs::path docs_, trash_;
};

TEST_F(UploadToCloudTest, SendsTheFileAndAnswersTheStoredName) {
  const std::string bytes("PDF\0\x01\xff", 6);
  touch(docs_ / "Rechnung März.pdf", bytes);
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result =
      run(Json{{"place", "documents"}, {"path", "Rechnung März.pdf"}, {"cloud_folder", "Rechnungen"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"stored", "Rechnung März.pdf"}}));
  const auto uploads = service_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].id, "u1");
  EXPECT_EQ(uploads[0].file_name, "Rechnung März.pdf");
  EXPECT_EQ(uploads[0].request.body, bytes);
  EXPECT_EQ(service_.progress_calls().size(), 1u);
  EXPECT_TRUE(fs::exists(docs_ / "Rechnung März.pdf"));
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to upload “Documents/Rechnung März.pdf” (6 B) to your Lumva Cloud (folder “Rechnungen”).");
  EXPECT_EQ(script.questions()[0].buttons.size(), 2u);  // never always allowed
}

TEST_F(UploadToCloudTest, QuestionsInBothLanguagesWithAndWithoutMove) {
  touch(docs_ / "a.txt", std::string(2048, 'a'));
  const struct {
    const char* language;
    Json args;
    const char* question;
  } cases[] = {
      {"de", Json{{"place", "documents"}, {"path", "a.txt"}},
       "Lumva möchte „Dokumente/a.txt“ (2 KB) in deine Lumva Cloud hochladen."},
      {"de", Json{{"place", "documents"}, {"path", "a.txt"}, {"cloud_folder", "Rechnungen"}},
       "Lumva möchte „Dokumente/a.txt“ (2 KB) in deine Lumva Cloud hochladen (Ordner „Rechnungen“)."},
      {"de", Json{{"place", "documents"}, {"path", "a.txt"}, {"move", true}, {"cloud_folder", "Alt"}},
       "Lumva möchte „Dokumente/a.txt“ (2 KB) in deine Lumva Cloud verschieben (Ordner „Alt“).\n\n"
       "Danach kommt die Datei am PC in den Papierkorb."},
      {"en", Json{{"place", "documents"}, {"path", "a.txt"}, {"move", true}},
       "Lumva wants to move “Documents/a.txt” (2 KB) into your Lumva Cloud.\n\n"
       "Afterwards the file on the PC goes to the recycle bin."},
      {"en", Json{{"place", "documents"}, {"path", "a.txt"}, {"move", "yes"}},
       "Lumva wants to upload “Documents/a.txt” (2 KB) to your Lumva Cloud."},
  };
  for (const auto& c : cases) {
    ::setenv("LANGUAGE", c.language, 1);
    EXPECT_TRUE(support::declined_after_question(
        [&](const ScriptedConsent& script) {
          consent_ = script.hooks();
          return run(c.args);
        },
        c.question));
  }
  EXPECT_TRUE(service_.uploads().empty());
}

TEST_F(UploadToCloudTest, MoveTrashesTheFileOnlyAfterTheUpload) {
  touch(docs_ / "gone.txt", "bye");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "gone.txt"}, {"move", true}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"moved", true}, {"stored", "gone.txt"}}));
  EXPECT_FALSE(fs::exists(docs_ / "gone.txt"));
  EXPECT_TRUE(fs::exists(trash_ / "gone.txt"));
  EXPECT_EQ(service_.uploads().at(0).request.body, "bye");
}

TEST_F(UploadToCloudTest, ATrashThatRefusesLeavesTheUploadAndTheFile) {
  touch(docs_ / "stays.txt", "x");
  touch(trash_.parent_path(), "not a folder");  // the trash cannot be made
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult result = run(Json{{"place", "documents"}, {"path", "stays.txt"}, {"move", true}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"move_failed", true}, {"stored", "stays.txt"}}));
  EXPECT_TRUE(fs::exists(docs_ / "stays.txt"));
  EXPECT_EQ(service_.uploads().size(), 1u);
}

TEST_F(UploadToCloudTest, ARefusedUploadNeverTrashesTheFile) {
  touch(docs_ / "keep.txt", "stay");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const struct {
    fake::Misbehaviour how;
    const char* code;
  } cases[] = {
      {fake::Misbehaviour::with_status(500, R"({"error":"quota_exceeded"})"), "quota_exceeded"},
      {fake::Misbehaviour::with_status(413), "too_large"},
      {fake::Misbehaviour::with_status(200, R"({"ok":false})"), "upload_failed"},
      {fake::Misbehaviour::cut(), "upload_failed"},
  };
  for (const auto& c : cases) {
    service_.misbehave("/api/desktop/upload", c.how);
    const ActionResult result = run(Json{{"place", "documents"}, {"path", "keep.txt"}, {"move", true}});
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, c.code);
    EXPECT_EQ(support::read_file(docs_ / "keep.txt"), "stay") << c.code;
  }
  EXPECT_FALSE(fs::exists(trash_));
}

TEST_F(UploadToCloudTest, ChecksBeforeTheQuestionAndTheSizeLimit) {
  touch(docs_ / "limit.bin");
  fs::resize_file(docs_ / "limit.bin", CLOUD_UPLOAD_MAX_BYTES);
  touch(docs_ / "over.bin");
  fs::resize_file(docs_ / "over.bin", CLOUD_UPLOAD_MAX_BYTES + 1);
  touch(docs_ / "empty.txt");
  fs::create_directories(docs_ / "Folder");
  touch(docs_ / ".secret");
  const struct {
    Json args;
    const char* code;
  } cases[] = {
      {Json{{"place", "documents"}, {"path", "over.bin"}}, "too_large"},
      {Json{{"place", "documents"}, {"path", "Folder"}}, "not_file"},
      {Json{{"place", "documents"}, {"path", ""}}, "not_file"},
      {Json{{"place", "documents"}, {"path", "missing"}}, "not_found"},
      {Json{{"place", "documents"}, {"path", ".secret"}}, "hidden"},
      {Json{{"place", "nowhere"}, {"path", "x"}}, "unknown_place"},
  };
  {
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    for (const auto& c : cases) {
      const ActionResult result = run(c.args);
      EXPECT_EQ(result.detail, c.code) << c.args.dump();
    }
    EXPECT_EQ(script.dialog_calls(), 0u);
  }
  ScriptedConsent script({Reply::closed(), Reply::button(0)});
  consent_ = script.hooks();
  EXPECT_EQ(run(Json{{"place", "documents"}, {"path", "limit.bin"}}).status, "declined");
  const ActionResult empty = run(Json{{"place", "documents"}, {"path", "empty.txt"}});
  EXPECT_EQ(empty.status, "done") << empty.detail;
  EXPECT_EQ(service_.uploads().at(0).request.body, "");
}

// A name swapped for a link while the user decides sends nothing; swapped after the
// second look, the file asked about is sent, and with `move` the name now leading
// elsewhere is not trashed.
TEST_F(UploadToCloudTest, ANameSwappedForALinkSendsAndTrashesNothingElse) {
  using Swap = support::ServiceActionTest::Swap;
  const fs::path home = PlaceFolders::get().home();
  const fs::path report = docs_ / "report.txt";
  const struct {
    const char* place;
    std::string path;
    Swap when;
    const char* code;  // none: done
  } cases[] = {
      {"documents", "report.txt", Swap::WhileAsking, "outside"},
      {"home", "Documents/report.txt", Swap::WhileAsking, "hidden"},
      {"documents", "report.txt", Swap::AfterTheAnswer, nullptr},
  };
  for (const auto& c : cases) {
    PlaceFolders::get().clear();
    touch(report, "report");
    touch(home / ".ssh" / "id_rsa", "PRIVATE KEY");
    const std::size_t uploads_before = service_.uploads().size();
    const Json args{{"place", c.place}, {"path", c.path}, {"move", true}};
    const ActionResult result = allowed_with_swap(
        c.when, [&] { swap_for_link(report, home / ".ssh" / "id_rsa"); }, [&] { return run(args); });
    const auto uploads = service_.uploads();
    EXPECT_TRUE(fs::exists(home / ".ssh" / "id_rsa")) << c.path;
    EXPECT_EQ(support::read_file(docs_ / "report.txt.before"), "report") << c.path;
    if (c.code) {
      EXPECT_EQ(result.status, "failed") << c.path;
      EXPECT_EQ(result.detail, c.code) << c.path;
      EXPECT_EQ(uploads.size(), uploads_before) << c.path;
      continue;
    }
    ASSERT_EQ(result.status, "done") << c.path << " " << result.detail;
    EXPECT_EQ(*result.data, (Json{{"stored", "report.txt"}, {"move_failed", true}}));
    ASSERT_EQ(uploads.size(), uploads_before + 1);
    EXPECT_EQ(uploads.back().request.body, "report");
  }
}

}  // namespace
