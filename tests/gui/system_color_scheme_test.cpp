// Dark and light mode of the "system" kind: GNOME's key through the real gsettings on
// dconf, confirmed by the real Settings portal (xdg-desktop-portal with its GTK
// backend) and without it; on KDE through a stand-in plasma-apply-colorscheme.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/system/system_controls.hpp"
#include "linux/color_scheme.hpp"
#include "support/action_fixture.hpp"
#include "support/child_process.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/fakes/settings_portal.hpp"
#include "support/temp_folder.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::EnvOverride;
using support::FakePrograms;
using support::Reply;
using support::ScriptedConsent;
using support::SystemPrograms;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

ActionResult run_system(const ScriptedConsent& script, const Json& args) {
  return action_system(script.ask(support::action_job(support::fresh_state(), "system", "c1", args)), args);
}

std::string gnome_color_scheme() {
  return support::run_output({"/usr/bin/gsettings", "get", "org.gnome.desktop.interface", "color-scheme"})
      .value_or("?");
}

void set_gnome_color_scheme(const char* value) {
  ASSERT_TRUE(support::run_output({"/usr/bin/gsettings", "set", "org.gnome.desktop.interface", "color-scheme", value}));
}

class ColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override { set_gnome_color_scheme("default"); }

  EnvOverride desktop_{"XDG_CURRENT_DESKTOP", "GNOME"};
  ScriptedConsent script_{{}, Reply::button(0)};
};

TEST_F(ColorSchemeTest, GsettingsWithoutAPortal) {
  ASSERT_FALSE(support::session_name_owned(support::PORTAL_BUS_NAME));
  EXPECT_FALSE(desktop::read_dark_mode());
  const ActionResult dark = run_system(script_, Json{{"command", "dark_mode"}});
  EXPECT_EQ(dark.status, "done") << dark.detail;
  EXPECT_EQ(gnome_color_scheme(), "'prefer-dark'\n");
  const ActionResult light = run_system(script_, Json{{"command", "light_mode"}});
  EXPECT_EQ(light.status, "done") << light.detail;
  EXPECT_EQ(gnome_color_scheme(), "'default'\n");
}

TEST_F(ColorSchemeTest, GsettingsConfirmedByThePortal) {
  const auto portal = support::SettingsPortal::start();
  ASSERT_TRUE(portal);
  EXPECT_EQ(desktop::read_dark_mode(), false);
  EXPECT_EQ(run_system(script_, Json{{"command", "dark_mode"}}).status, "done");
  EXPECT_EQ(gnome_color_scheme(), "'prefer-dark'\n");
  EXPECT_EQ(desktop::read_dark_mode(), true);
  EXPECT_EQ(run_system(script_, Json{{"command", "light_mode"}}).status, "done");
  EXPECT_EQ(desktop::read_dark_mode(), false);
}

TEST_F(ColorSchemeTest, FailsWhenThePortalNeverShowsTheChange) {
  const auto portal = support::SettingsPortal::start();
  ASSERT_TRUE(portal);
  // A gsettings that claims the change but writes nothing, as a broken schema
  // override would: the portal keeps reporting light.
  FakePrograms programs;
  programs.add("gsettings", "[ \"$1\" = get ] && echo \"'prefer-dark'\"; exit 0");
  const auto start = std::chrono::steady_clock::now();
  const ActionResult result = run_system(script_, Json{{"command", "dark_mode"}});
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "system_failed");
  EXPECT_GE(std::chrono::steady_clock::now() - start, desktop::COLOR_SCHEME_CONFIRM_WAIT);
  EXPECT_EQ(programs.calls("gsettings"),
            (std::vector<std::string>{"get org.gnome.desktop.interface color-scheme",
                                      "set org.gnome.desktop.interface color-scheme prefer-dark",
                                      "get org.gnome.desktop.interface color-scheme"}));
}

TEST_F(ColorSchemeTest, WithoutTheGnomeKeyNothingIsSet) {
  support::TempFolder no_schemas;
  {
    // gsettings finds no schema at all, so "get" fails as on a desktop without the key.
    EnvOverride data("XDG_DATA_DIRS", no_schemas.path().string());
    EnvOverride schemas("GSETTINGS_SCHEMA_DIR", std::nullopt);
    const ActionResult result = run_system(script_, Json{{"command", "dark_mode"}});
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.detail, "system_failed");
  }
  EXPECT_EQ(gnome_color_scheme(), "'default'\n");
}

TEST_F(ColorSchemeTest, KdeUsesPlasmaApplyColorscheme) {
  EnvOverride kde("XDG_CURRENT_DESKTOP", "KDE");
  FakePrograms programs;
  programs.add("plasma-apply-colorscheme", "echo \"Successfully applied the color scheme $1 to your current theme\"");
  programs.add("gsettings", "exit 0");
  EXPECT_EQ(run_system(script_, Json{{"command", "dark_mode"}}).status, "done");
  EXPECT_EQ(run_system(script_, Json{{"command", "light_mode"}}).status, "done");
  EXPECT_EQ(programs.calls("plasma-apply-colorscheme"), (std::vector<std::string>{"BreezeDark", "BreezeLight"}));
  EXPECT_TRUE(programs.calls("gsettings").empty());

  // The tool fails for a scheme it does not know, as the real one does.
  programs.add("plasma-apply-colorscheme", "echo \"The requested color scheme $1 does not exist\" >&2; exit 1");
  EXPECT_EQ(run_system(script_, Json{{"command", "dark_mode"}}).detail, "system_failed");
}

TEST_F(ColorSchemeTest, KdeWithoutPlasmaApplyColorschemeFails) {
  EnvOverride kde("XDG_CURRENT_DESKTOP", "KDE");
  FakePrograms programs(SystemPrograms::After);  // the real gsettings is there, and unused
  EXPECT_EQ(run_system(script_, Json{{"command", "light_mode"}}).detail, "system_failed");
  EXPECT_EQ(run_system(script_, Json{{"command", "dark_mode"}}).detail, "system_failed");
  EXPECT_EQ(gnome_color_scheme(), "'default'\n");
}

}  // namespace
