// The program's clipboard on a Wayland compositor with a seat but without the
// data-control protocol (weston nested in the test's X display): the compositor takes
// a selection only from the program in front, so with no window of the program
// focused the write fails instead of answering "done" for text nobody can paste.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/clipboard_runner.hpp"
#include "support/gtk_on_wayland.hpp"
#include "support/watchdog.hpp"

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

TEST(ClipboardFocusTest, WithoutDataControlNoWindowInFrontMeansNoClipboard) {
  auto session = support::GtkOnWayland::start(support::WaylandCompositor::Kind::WestonNested);
  ASSERT_TRUE(session) << session.error();
  ASSERT_NE(gdk_display_get_default_seat(gdk_display_get_default()), nullptr);
  support::expect_no_clipboard();
}

}  // namespace
