#include "actions/system/settings_pages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"

using namespace lumva;
using support::Reply;
using support::ScriptedConsent;

namespace {

ActionResult open_page(const ScriptedConsent& script, const Json& args) {
  const ActionJob job = support::action_job(support::fresh_state(), "open_settings", "s1", args, script.hooks());
  return action_open_settings(job, "s1", args);
}

// A detached start: its record appears a moment after the action returned.
std::vector<std::string> wait_for_calls(const support::FakePrograms& programs, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (programs.calls(name).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return programs.calls(name);
}

struct PageCase {
  const char* desktop;
  std::vector<std::string> installed;
  const char* page;
  const char* status;
  const char* detail;
  const char* started;  // program name, then its recorded arguments
  const char* arguments;
};

TEST(OpenSettings, ChoosesTheProgramOfTheDesktopFamily) {
  const std::vector<PageCase> cases = {
      {"KDE", {"systemsettings5"}, "display", "done", "", "systemsettings5", "kcm_kscreen"},
      {"KDE", {"systemsettings", "systemsettings5"}, "sound", "done", "", "systemsettings", "kcm_pulseaudio"},
      {"GNOME", {"baobab"}, "storage", "done", "", "baobab", ""},
      {"GNOME", {"gnome-software"}, "updates", "done", "", "gnome-software", "--mode=updates"},
      {"ubuntu:GNOME", {"gnome-control-center"}, "about", "done", "", "gnome-control-center", "info-overview"},
      {"Budgie:GNOME", {"gnome-control-center"}, "wifi", "done", "", "gnome-control-center", "wifi"},
      {"KDE", {"systemsettings"}, "privacy", "failed", "page_missing", nullptr, nullptr},
      {"GNOME", {"gnome-control-center"}, "startup_apps", "failed", "page_missing", nullptr, nullptr},
      {"GNOME", {"gnome-control-center"}, "security", "failed", "page_missing", nullptr, nullptr},
      {"KDE", {"systemsettings"}, "security", "failed", "page_missing", nullptr, nullptr},
      {"X-Cinnamon", {"gnome-control-center", "systemsettings"}, "display", "failed", "page_missing", nullptr, nullptr},
      {"", {"gnome-control-center"}, "display", "failed", "page_missing", nullptr, nullptr},
      {"GNOME", {}, "display", "failed", "page_missing", nullptr, nullptr},
      {"GNOME", {"gnome-control-center"}, "Display", "unsupported", "unknown page Display", nullptr, nullptr},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + c.page);
    support::FakePrograms programs;
    for (const std::string& name : c.installed) programs.add(name);
    support::EnvOverride desktop("XDG_CURRENT_DESKTOP", c.desktop);
    support::LanguageOverride english("en");
    ScriptedConsent script({Reply::button(0)});

    const ActionResult result = open_page(script, Json{{"page", c.page}});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.detail, c.detail);
    if (c.started) {
      EXPECT_EQ(wait_for_calls(programs, c.started), std::vector<std::string>{c.arguments});
      EXPECT_EQ(script.dialog_calls(), 1u);
    } else {
      // Refused before anything is asked.
      EXPECT_EQ(script.dialog_calls(), 0u);
      EXPECT_TRUE(result.data->is_null());
    }
  }
}

TEST(OpenSettings, AsksWithTheLabelAndAnswersWithIt) {
  support::FakePrograms programs;
  programs.add("gnome-control-center");
  support::EnvOverride desktop("XDG_CURRENT_DESKTOP", "GNOME");
  {
    support::LanguageOverride german("de");
    ScriptedConsent script({Reply::button(0)});
    const ActionResult result = open_page(script, Json{{"page", "focus"}});
    ASSERT_EQ(script.questions().size(), 1u);
    EXPECT_EQ(script.questions()[0].text, "Lumva möchte die Einstellungen „Nicht stören“ öffnen.");
    EXPECT_EQ(script.questions()[0].buttons.size(), 3u);  // "Always allow" is offered
    EXPECT_EQ(*result.data, (Json{{"page", "Nicht stören"}}));
  }
  {
    support::LanguageOverride english("en");
    ScriptedConsent script({Reply::button(0)});
    const ActionResult result = open_page(script, Json{{"page", "focus"}});
    ASSERT_EQ(script.questions().size(), 1u);
    EXPECT_EQ(script.questions()[0].text, "Lumva wants to open the settings “Do not disturb”.");
    EXPECT_EQ(*result.data, (Json{{"page", "Do not disturb"}}));
  }
}

TEST(OpenSettings, DeclinedOrUnstartableStartsNothing) {
  support::FakePrograms programs;
  programs.add("gnome-control-center");
  programs.add_not_executable("baobab");
  support::EnvOverride desktop("XDG_CURRENT_DESKTOP", "GNOME");
  support::LanguageOverride english("en");
  {
    ScriptedConsent script({Reply::closed()});
    EXPECT_EQ(open_page(script, Json{{"page", "display"}}).status, "declined");
  }
  {
    ScriptedConsent script({Reply::button(0)});
    const ActionResult result = open_page(script, Json{{"page", "storage"}});
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, "open_failed");
  }
  {
    ScriptedConsent script;
    const ActionResult result = open_page(script, Json{{"page", 7}});
    EXPECT_EQ(result.status, "unsupported");
    EXPECT_EQ(result.detail, "unknown page ");
  }
  EXPECT_TRUE(programs.calls("gnome-control-center").empty());
}

}  // namespace
