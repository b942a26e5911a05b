// The program's clipboard on a Wayland compositor with a seat but without the
// data-control protocol (weston nested in the test's X display): the compositor takes
// a selection only from the program in front, so with no window of the program
// focused the write fails instead of answering "done" for text nobody can paste.
#include <gdk/gdkwayland.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/clipboard/clipboard.hpp"
#include "shell/gui_thread.hpp"
#include "support/action_fixture.hpp"
#include "support/clipboard_runner.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/wayland_compositor.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

ActionResult run(const std::string& kind, const Json& args) {
  ScriptedConsent script({Reply::button(0)});
  return support::run_clipboard_action(kind, args, script.hooks());
}

TEST(ClipboardFocusTest, WithoutDataControlNoWindowInFrontMeansNoClipboard) {
  auto compositor = support::WaylandCompositor::start(support::WaylandCompositor::Kind::WestonNested);
  ASSERT_TRUE(compositor) << compositor.error();
  support::EnvOverride display("WAYLAND_DISPLAY", (*compositor)->display());
  support::EnvOverride backend("GDK_BACKEND", "wayland");
  support::LanguageOverride english("en");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()));
  ASSERT_NE(gdk_display_get_default_seat(gdk_display_get_default()), nullptr);
  shell::set_gui_thread();

  const ActionResult set = run("clipboard_set", Json{{"text", "hello"}});
  EXPECT_EQ(set.status, "failed");
  EXPECT_EQ(set.detail, "clipboard_failed");
  const ActionResult get = run("clipboard_get", nullptr);
  EXPECT_EQ(get.status, "failed");
  EXPECT_EQ(get.detail, "clipboard_empty");
}

}  // namespace
