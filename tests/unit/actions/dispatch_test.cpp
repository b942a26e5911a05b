#include "actions/dispatch.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "actions/action_kinds.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/place_folders.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::Reply;
using support::ScriptedConsent;

namespace {

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& folders = support::PlaceFolders::get();
    folders.clear();
    ::setenv("LANGUAGE", "en", 1);
    state_ = std::make_shared<State>(std::nullopt, PermissionMap{}, 0);
    support::touch(folders.dir("DOCUMENTS") / "note.txt", "hello");
    fs::create_directories(folders.dir("DOCUMENTS") / ".hidden");
    fs::create_directories(folders.home() / "snap");
  }

  ActionResult dispatch(std::string_view kind, const Json& args) {
    const ActionJob job = support::action_job(state_, std::string(kind), "id-1", args, consent_);
    return dispatch_action(job);
  }

  std::shared_ptr<State> state_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
};

TEST_F(DispatchTest, OffIsRefusedBeforeTheKindIsRecognised) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const std::string kind : {"list_folder", "power", "find_files", "no_such_kind", ""}) {
    state_->permissions.replace(PermissionMap{{kind, "off"}});
    for (const Json& args : {Json(), Json{{"place", "documents"}, {"path", ""}}, Json::array({1})}) {
      const ActionResult result = dispatch(kind, args);
      EXPECT_EQ(result.status, "failed") << kind;
      EXPECT_EQ(result.detail, "disabled") << kind;
      EXPECT_TRUE(result.data->is_null());
    }
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(DispatchTest, UnknownKindsAreUnsupportedWithTheNameAsReceived) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  for (const std::string kind : {"List_folder", "FIND_FILES", " list_folder", "list_folder ", "", "x\ny"}) {
    const ActionResult result = dispatch(kind, Json{{"place", "documents"}});
    EXPECT_EQ(result.status, "unsupported");
    EXPECT_EQ(result.detail, "unknown action " + kind);
    EXPECT_TRUE(result.data->is_null());
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(DispatchTest, ArgumentChecksComeBeforeTheQuestion) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const struct {
    const char* kind;
    Json args;
    const char* code;
  } cases[] = {
      {"find_files", Json(), "empty"},
      {"find_files", Json{{"query", "   "}}, "empty"},
      {"find_files", Json{{"query", 42}}, "empty"},
      {"find_files", Json::array({"query", "x"}), "empty"},
      {"list_folder", Json(), "unknown_place"},
      {"list_folder", Json{{"place", "nowhere"}, {"path", ""}}, "unknown_place"},
      {"list_folder", Json{{"place", "documents"}, {"path", "../x"}}, "outside"},
      {"list_folder", Json{{"place", "documents"}, {"path", ".hidden"}}, "hidden"},
      {"list_folder", Json{{"place", "home"}, {"path", "snap"}}, "hidden"},
      {"list_folder", Json{{"place", "documents"}, {"path", "gone"}}, "not_found"},
      {"list_folder", Json{{"place", "documents"}, {"path", "note.txt"}}, "not_folder"},
      {"copy_file", Json(), "unknown_place"},
      {"move_file", Json{{"place", "documents"}, {"path", "note.txt"}}, "same_place"},
      {"upload_to_cloud", Json{{"place", "documents"}, {"path", ""}}, "not_file"},
      {"download_from_cloud", Json{{"path", "nowhere"}}, "not_found"},
      {"open_folder", Json{{"place", "documents"}, {"path", "note.txt"}}, "not_folder"},
      {"open_file", Json{{"place", "documents"}, {"path", ""}}, "not_file"},
      {"print_file", Json{{"place", "documents"}, {"path", "gone.pdf"}}, "not_found"},
      {"read_file", Json{{"place", "documents"}, {"path", ".hidden"}}, "hidden"},
      {"create_folder", Json{{"place", "documents"}, {"path", "note.txt"}}, "exists"},
      {"rename", Json{{"place", "documents"}, {"path", "note.txt"}, {"new_name", "a:b"}}, "bad_name"},
      {"trash_file", Json{{"place", "documents"}, {"path", ""}}, "outside"},
      {"open_app", Json(), "app_not_found"},
      {"open_url", Json{{"url", "ftp://example.com/"}}, "bad_url"},
      {"clipboard_set", Json{{"text", " "}}, "empty"},
  };
  for (const auto& c : cases) {
    const ActionResult result = dispatch(c.kind, c.args);
    EXPECT_EQ(result.status, "failed") << c.kind << " " << c.args.dump();
    EXPECT_EQ(result.detail, c.code) << c.kind << " " << c.args.dump();
  }
  EXPECT_EQ(script.dialog_calls(), 0u);

  // The same kind with good arguments does reach the question.
  const ActionResult listed = dispatch("list_folder", Json{{"place", "documents"}, {"path", ""}});
  EXPECT_EQ(listed.status, "done");
  EXPECT_EQ(script.dialog_calls(), 1u);
}

TEST_F(DispatchTest, DeclinedQuestionIsPassedOnUnchanged) {
  ScriptedConsent script({Reply::button(2)});
  consent_ = script.hooks();
  const ActionResult result = dispatch("list_folder", Json{{"place", "documents"}, {"path", "/"}});
  EXPECT_EQ(result.status, "declined");
  EXPECT_EQ(result.detail, "");
  EXPECT_TRUE(result.data->is_null());
}

TEST_F(DispatchTest, CopyAndMoveReachOneExecutorThatDiffersOnlyInTheMoveFlag) {
  ScriptedConsent script({Reply::closed(), Reply::closed()});
  consent_ = script.hooks();
  const Json args{{"place", "documents"}, {"path", "note.txt"}, {"target_place", "downloads"}};
  EXPECT_EQ(dispatch("copy_file", args).status, "declined");
  EXPECT_EQ(dispatch("move_file", args).status, "declined");
  ASSERT_EQ(script.questions().size(), 2u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to copy “Documents/note.txt” (5 B) to “Downloads”.");
  EXPECT_EQ(script.questions()[1].text, "Lumva wants to move “Documents/note.txt” (5 B) to “Downloads”.");
}

TEST(ArgBool, OnlyAJsonTrueCounts) {
  const Json object = {{"t", true}, {"f", false}, {"s", "true"}, {"n", 1}, {"z", nullptr}};
  EXPECT_TRUE(arg_bool(object, "t"));
  for (const char* key : {"f", "s", "n", "z", "missing"}) EXPECT_FALSE(arg_bool(object, key)) << key;
  EXPECT_FALSE(arg_bool(Json::array({true}), "t"));
}

TEST_F(DispatchTest, KindsWithoutArgumentsGoStraightToTheirQuestion) {
  for (const auto& [kind, question] :
       {std::pair{"list_apps", "Lumva wants to read the list of your installed programs."},
        std::pair{"clipboard_get", "Lumva wants to read the text on your clipboard."}}) {
    EXPECT_TRUE(support::declined_after_question(
        [&](const ScriptedConsent& script) {
          consent_ = script.hooks();
          return dispatch(kind, Json());
        },
        question))
        << kind;
  }
}

TEST(ArgStr, OnlyStringMembersOfAnObjectCount) {
  const Json object = {{"s", "text"},        {"blank", "  x  "},   {"n", 1}, {"b", true}, {"z", nullptr},
                       {"a", Json::array()}, {"o", Json::object()}};
  EXPECT_EQ(arg_str(object, "s"), "text");
  EXPECT_EQ(arg_str(object, "blank"), "  x  ");
  for (const char* key : {"n", "b", "z", "a", "o", "missing", ""}) EXPECT_EQ(arg_str(object, key), "") << key;
  for (const Json& args : {Json(), Json(3), Json("s"), Json::array({"s", "text"})})
    EXPECT_EQ(arg_str(args, "s"), "") << args.dump();
}

TEST(FailResult, CopiesTheCodeAndData) {
  const ActionResult empty = fail_result("");
  EXPECT_EQ(empty.status, "failed");
  EXPECT_EQ(empty.detail, "");
  EXPECT_TRUE(empty.data->is_null());
  const ActionResult with = fail_result_with_data("app_ambiguous", Json{{"candidates", {"A", "B"}}});
  EXPECT_EQ(with.detail, "app_ambiguous");
  EXPECT_EQ(with.data->dump(), R"({"candidates":["A","B"]})");
}

TEST(TrString, FollowsTheLanguageAtTheCall) {
  ::setenv("LANGUAGE", "de", 1);
  EXPECT_EQ(tr("Ja", "Yes"), "Ja");
  ::setenv("LANGUAGE", "en_GB", 1);
  EXPECT_EQ(tr("Ja", "Yes"), "Yes");
  EXPECT_EQ(tr("", ""), "");
}

}  // namespace
