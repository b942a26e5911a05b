#include "actions/consent.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "actions/action_kinds.hpp"
#include "core/store.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/place_folders.hpp"

using namespace lumva;
using support::Reply;
using support::ScriptedConsent;

namespace {

constexpr const char* NOTE_EN =
    "Lumva read text from the internet in this request. That is why this PC asks although "
    "“Always” is set here.";
constexpr const char* EXPIRED_EN = "A question from Lumva expired because nobody answered. Nothing happened.";

class ConsentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::PlaceFolders::get();
    ::setenv("LANGUAGE", "en", 1);
    state_ = std::make_shared<State>(std::nullopt, PermissionMap{}, 0);
  }

  ActionJob job(const std::string& kind, bool ask) {
    ActionJob made = support::action_job(state_, kind, "a1", Json(), consent_);
    made.ask = ask;
    return made;
  }

  std::shared_ptr<State> state_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
};

enum class Outcome { GoAhead, Declined, Late };

struct Case {
  const char* name;
  const char* stored_mode;  // nullptr: nothing stored ("ask")
  bool ask;
  const char* kind;
  bool offer;
  Reply reply;
  std::vector<std::string> buttons;  // empty: no dialog expected
  Outcome outcome;
  bool unasked = false;
  const char* mode_after = "ask";
};

const std::vector<std::string> THREE = {"Allow", "Always allow", "Cancel"};
const std::vector<std::string> TWO = {"Allow", "Cancel"};

TEST_F(ConsentTest, ModesFlagsAndAnswers) {
  const Case cases[] = {
      {"always runs unasked", "always", false, "power", false, Reply::closed(), {}, Outcome::GoAhead, true, "always"},
      {"always but internet text asks", "always", true, "find_files", true, Reply::button(0), TWO, Outcome::GoAhead,
       false, "always"},
      {"ask with internet text offers no always", nullptr, true, "find_files", true, Reply::button(0), TWO,
       Outcome::GoAhead},
      {"listed kind offers always", nullptr, false, "find_files", true, Reply::button(0), THREE, Outcome::GoAhead},
      {"always allow stores the mode", nullptr, false, "list_folder", true, Reply::button(1), THREE, Outcome::GoAhead,
       false, "always"},
      {"unlisted kind never offers", nullptr, false, "power", true, Reply::button(0), TWO, Outcome::GoAhead},
      {"executor may withhold the offer", nullptr, false, "window", false, Reply::button(0), TWO, Outcome::GoAhead},
      {"second of two buttons is cancel", nullptr, false, "power", true, Reply::button(1), TWO, Outcome::Declined},
      {"cancel of three", nullptr, false, "find_files", true, Reply::button(2), THREE, Outcome::Declined},
      {"closed window", nullptr, false, "find_files", true, Reply::closed(), THREE, Outcome::Declined},
      {"unknown button", nullptr, false, "find_files", true, Reply::button(7), THREE, Outcome::Declined},
      {"dialog expired", nullptr, false, "power", false, Reply::timeout(), TWO, Outcome::Late},
      {"dialog vanished without answer", nullptr, false, "power", false, Reply::drop(), TWO, Outcome::Late},
      {"no event loop", nullptr, false, "power", false, Reply::fail_to_post(), TWO, Outcome::Declined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->permissions.replace(c.stored_mode ? PermissionMap{{c.kind, c.stored_mode}} : PermissionMap{});
    ScriptedConsent script({c.reply});
    consent_ = script.hooks();
    ActionJob j = job(c.kind, c.ask);

    const auto result = ask_consent(j, "May Lumva do it?", c.offer ? OfferAlways::Yes : OfferAlways::No);

    const auto questions = script.questions();
    if (c.buttons.empty()) {
      EXPECT_TRUE(questions.empty());
    } else {
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].buttons, c.buttons);
      EXPECT_EQ(questions[0].title, "Lumva – Confirmation");
      EXPECT_EQ(questions[0].expiry, std::chrono::seconds(60));
      const bool noted = c.stored_mode && std::string(c.stored_mode) == "always";
      EXPECT_EQ(questions[0].text, noted ? std::string(NOTE_EN) + "\n\nMay Lumva do it?" : "May Lumva do it?");
    }
    switch (c.outcome) {
      case Outcome::GoAhead:
        EXPECT_FALSE(result.has_value());
        break;
      case Outcome::Declined:
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, "declined");
        EXPECT_EQ(result->detail, "");
        EXPECT_TRUE(result->data->is_null());
        break;
      case Outcome::Late:
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, "failed");
        EXPECT_EQ(result->detail, "confirmed_late");
        break;
    }
    const auto notes = script.notifications();
    if (c.outcome == Outcome::Late) {
      EXPECT_EQ(notes, std::vector<std::string>{EXPIRED_EN});
    } else {
      EXPECT_TRUE(notes.empty());
    }
    EXPECT_EQ(j.unasked->load(), c.unasked);
    EXPECT_EQ(permission_mode(AppHandle{state_, nullptr}, c.kind), c.mode_after);
  }
}

TEST_F(ConsentTest, AlwaysAllowIsSavedAndTheNextActionRunsUnasked) {
  const auto file = support::PlaceFolders::get().config() / "app.lumva.desktop" / "permissions.json";
  ScriptedConsent script({Reply::button(1)});
  consent_ = script.hooks();
  ActionJob first = job("create_folder", false);
  EXPECT_FALSE(ask_consent(first, "Create?", OfferAlways::Yes).has_value());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const auto saved = Json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(saved.is_object()) << text.str();
  EXPECT_EQ(saved.value("create_folder", ""), "always");

  ActionJob second = job("create_folder", false);
  EXPECT_FALSE(ask_consent(second, "Create again?", OfferAlways::Yes).has_value());
  EXPECT_EQ(script.dialog_calls(), 1u);
  EXPECT_TRUE(second.unasked->load());
  EXPECT_FALSE(first.unasked->load());
}

TEST_F(ConsentTest, NoAnswerBeforeTheDeadlineIsLate) {
  // The dialog stays open; the action thread's wait ends first.
  ScriptedConsent script({Reply::keep_open()}, Reply::closed(), std::chrono::milliseconds(0));
  consent_ = script.hooks();
  ActionJob j = job("power", false);
  const auto result = ask_consent(j, "Shut down?", OfferAlways::No);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->detail, "confirmed_late");
  EXPECT_EQ(script.notifications(), std::vector<std::string>{EXPIRED_EN});
}

TEST_F(ConsentTest, GermanTexts) {
  ::setenv("LANGUAGE", "de_DE", 1);
  state_->permissions.replace(PermissionMap{{"open_app", "always"}});
  ScriptedConsent script({Reply::button(0), Reply::button(0), Reply::timeout()});
  consent_ = script.hooks();
  ActionJob internet = job("open_app", true);
  EXPECT_FALSE(ask_consent(internet, "Frage?", OfferAlways::Yes).has_value());
  ActionJob plain = job("list_apps", false);
  EXPECT_FALSE(ask_consent(plain, "Frage?", OfferAlways::Yes).has_value());
  ActionJob late = job("power", false);
  ask_consent(late, "Frage?", OfferAlways::No);

  const auto questions = script.questions();
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].title, "Lumva – Bestätigung");
  EXPECT_EQ(questions[0].text,
            "Lumva hat in dieser Anfrage Text aus dem Internet gelesen. Deshalb fragt dieser PC nach, obwohl "
            "hier „Immer“ eingestellt ist.\n\nFrage?");
  EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"Erlauben", "Abbrechen"}));
  EXPECT_EQ(questions[1].buttons, (std::vector<std::string>{"Erlauben", "Immer erlauben", "Abbrechen"}));
  EXPECT_EQ(script.notifications(),
            std::vector<std::string>{
                "Eine Rückfrage von Lumva ist abgelaufen, weil niemand geantwortet hat. Es ist nichts passiert."});
}

// Every kind of the table through the question, with the executor asking for the
// offer: three buttons exactly for the kinds that may be always allowed, and
// pressing the middle button of a two-button question never stores "always".
TEST_F(ConsentTest, AlwaysAllowIsOfferedExactlyForTheKindsThatMayHaveIt) {
  const std::set<std::string> may_have_it = {
      "open_app",     "list_apps",      "open_url",
      "system",       "clipboard_set",  "list_folder",
      "find_files",   "open_folder",    "download_from_cloud",
      "list_windows", "window",         "open_settings",
      "system_info",  "security_check", "create_folder",
      "copy_file",
  };
  std::size_t offered = 0;
  for (const ActionInfo& row : ACTION_TABLE) {
    const std::string kind(row.kind);
    SCOPED_TRACE(kind);
    state_->permissions.replace(PermissionMap{});
    ScriptedConsent script({Reply::button(1)});
    consent_ = script.hooks();
    ActionJob j = job(kind, false);
    const auto result = ask_consent(j, "May Lumva do it?", OfferAlways::Yes);
    ASSERT_EQ(script.questions().size(), 1u);
    const bool three = script.questions()[0].buttons == THREE;
    EXPECT_EQ(three, may_have_it.contains(kind));
    EXPECT_FALSE(three && row.risky);
    if (three) {
      ++offered;
      EXPECT_FALSE(result.has_value());
      EXPECT_EQ(permission_mode(AppHandle{state_, nullptr}, kind), "always");
    } else {
      EXPECT_EQ(script.questions()[0].buttons, TWO);
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->status, "declined");
      EXPECT_EQ(permission_mode(AppHandle{state_, nullptr}, kind), "ask");
    }
  }
  EXPECT_EQ(offered, may_have_it.size());
}

TEST(ConsentTable, AlwaysAllowedKindsAreKnownKinds) {
  EXPECT_EQ(ALWAYS_ALLOWED_KINDS.size(), 16u);
  for (const auto kind : {"open_app", "copy_file", "security_check", "download_from_cloud"})
    EXPECT_NE(std::find(ALWAYS_ALLOWED_KINDS.begin(), ALWAYS_ALLOWED_KINDS.end(), kind), ALWAYS_ALLOWED_KINDS.end())
        << kind;
  for (const auto kind : {"power", "rename", "open_file", "read_file", "move_file", "trash_file", "print_file",
                          "screenshot", "clipboard_get", "upload_to_cloud"})
    EXPECT_EQ(std::find(ALWAYS_ALLOWED_KINDS.begin(), ALWAYS_ALLOWED_KINDS.end(), kind), ALWAYS_ALLOWED_KINDS.end())
        << kind;
}

}  // namespace
