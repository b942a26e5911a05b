// The "system" kind without a desktop: command names, argument clamps and the
// question texts. Every question is declined, so no desktop service is touched.
#include "actions/system/system_controls.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/dispatch.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using support::Reply;
using support::ScriptedConsent;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(60));

class SystemControlsTest : public ::testing::Test {
 protected:
  ActionJob job(const ScriptedConsent& script, std::string_view kind, const Json& args) {
    return script.ask(support::action_job(state_, std::string(kind), "s1", args));
  }
  ActionResult run(const ScriptedConsent& script, const Json& args) {
    return action_system(job(script, "system", args), args);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>(std::nullopt, PermissionMap{}, 0);
  support::FakePrograms programs_;  // none: nothing real can run by mistake
};

TEST_F(SystemControlsTest, UnknownCommandsAreUnsupportedWithoutAQuestion) {
  ScriptedConsent script({}, Reply::button(0));
  for (const Json& args : {Json{{"command", "Lock"}}, Json{{"command", "lock "}}, Json{{"command", "reboot"}},
                           Json{{"command", ""}}, Json{{"command", 3}}, Json::object(), Json(), Json::array()}) {
    const ActionResult result = run(script, args);
    EXPECT_EQ(result.status, "unsupported") << args.dump();
    const std::string name = args.is_object() && args.contains("command") && args["command"].is_string()
                                 ? args["command"].get<std::string>()
                                 : "";
    EXPECT_EQ(result.detail, "unknown command " + name);
    EXPECT_TRUE(result.data->is_null());
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(SystemControlsTest, EachCommandAsksItsQuestionWithAlwaysAllow) {
  const struct {
    Json args;
    const char* en;
    const char* de;
  } cases[] = {
      {{{"command", "lock"}}, "Lumva wants to lock the PC.", "Lumva möchte den PC sperren."},
      {{{"command", "mute"}},
       "Lumva wants to mute or unmute the sound.",
       "Lumva möchte den Ton aus- oder einschalten."},
      {{{"command", "volume_up"}}, "Lumva wants to turn the volume up.", "Lumva möchte lauter stellen."},
      {{{"command", "volume_down"}}, "Lumva wants to turn the volume down.", "Lumva möchte leiser stellen."},
      {{{"command", "dark_mode"}},
       "Lumva wants to switch to dark mode.",
       "Lumva möchte den dunklen Modus einschalten."},
      {{{"command", "light_mode"}},
       "Lumva wants to switch to light mode.",
       "Lumva möchte den hellen Modus einschalten."},
      {{{"command", "play_pause"}},
       "Lumva wants to play or pause the playback.",
       "Lumva möchte die Wiedergabe starten oder pausieren."},
      {{{"command", "next_track"}},
       "Lumva wants to skip to the next track.",
       "Lumva möchte zum nächsten Titel springen."},
      {{{"command", "previous_track"}},
       "Lumva wants to go back to the previous track.",
       "Lumva möchte zum vorherigen Titel springen."},
      {{{"command", "volume_set"}, {"percent", 40}},
       "Lumva wants to set the volume to 40 %.",
       "Lumva möchte die Lautstärke auf 40 % stellen."},
      {{{"command", "volume_set"}},
       "Lumva wants to set the volume to 30 %.",
       "Lumva möchte die Lautstärke auf 30 % stellen."},
      {{{"command", "volume_set"}, {"percent", 150}},
       "Lumva wants to set the volume to 100 %.",
       "Lumva möchte die Lautstärke auf 100 % stellen."},
      {{{"command", "volume_set"}, {"percent", 0}},
       "Lumva wants to set the volume to 0 %.",
       "Lumva möchte die Lautstärke auf 0 % stellen."},
      {{{"command", "volume_set"}, {"percent", -5}},
       "Lumva wants to set the volume to 30 %.",
       "Lumva möchte die Lautstärke auf 30 % stellen."},
      {{{"command", "volume_set"}, {"percent", 40.5}},
       "Lumva wants to set the volume to 30 %.",
       "Lumva möchte die Lautstärke auf 30 % stellen."},
      {{{"command", "volume_set"}, {"percent", "40"}},
       "Lumva wants to set the volume to 30 %.",
       "Lumva möchte die Lautstärke auf 30 % stellen."},
      {Json::parse(R"({"command": "volume_set", "percent": 100.0})"), "Lumva wants to set the volume to 100 %.",
       "Lumva möchte die Lautstärke auf 100 % stellen."},
      {Json::parse(R"({"command": "volume_set", "percent": 4e1})"), "Lumva wants to set the volume to 40 %.",
       "Lumva möchte die Lautstärke auf 40 % stellen."},
      {Json::parse(R"({"command": "volume_set", "percent": 18446744073709551616})"),
       "Lumva wants to set the volume to 100 %.", "Lumva möchte die Lautstärke auf 100 % stellen."},
  };
  for (const char* language : {"en", "de"}) {
    support::LanguageOverride speaking(language);
    for (const auto& c : cases)
      EXPECT_TRUE(support::declined_after_question([&](const ScriptedConsent& script) { return run(script, c.args); },
                                                   std::string_view(language) == "en" ? c.en : c.de, 3))
          << c.args.dump();
  }
}

TEST_F(SystemControlsTest, DeclinedLeavesTheSoundAlone) {
  programs_.add("wpctl", "echo 'Volume: 0.50'");
  ScriptedConsent script({Reply::button(2)});
  EXPECT_EQ(run(script, Json{{"command", "volume_up"}}).status, "declined");
  EXPECT_TRUE(programs_.calls("wpctl").empty());
}

TEST_F(SystemControlsTest, TheDispatcherRoutesSystemAndPower) {
  ScriptedConsent script({}, Reply::button(0));
  const struct {
    const char* kind;
    const char* command;
  } cases[] = {{"system", "Lock"}, {"power", "Shutdown"}};
  for (const auto& c : cases) {
    const Json args{{"command", c.command}};
    const ActionResult result = dispatch_action(job(script, c.kind, args));
    EXPECT_EQ(result.status, "unsupported") << c.kind;
    EXPECT_EQ(result.detail, std::string("unknown command ") + c.command);
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(SystemControlsTest, TheModeIsThatOfSystem) {
  programs_.add("wpctl", "echo 'Volume: 0.50'");
  ScriptedConsent script({}, Reply::closed());
  state_->permissions.replace(PermissionMap{{"power", "always"}});
  EXPECT_EQ(run(script, Json{{"command", "mute"}}).status, "declined");
  EXPECT_EQ(script.dialog_calls(), 1u);
  state_->permissions.replace(PermissionMap{{"system", "always"}});
  EXPECT_EQ(run(script, Json{{"command", "mute"}}).status, "done");
  EXPECT_EQ(script.dialog_calls(), 1u);
  EXPECT_EQ(programs_.calls("wpctl"), std::vector<std::string>{"set-mute @DEFAULT_AUDIO_SINK@ toggle"});
}

}  // namespace
