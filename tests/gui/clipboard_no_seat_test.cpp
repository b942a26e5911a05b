// The program's clipboard on a Wayland compositor without an input seat (weston's
// headless backend, as in a headless or remote session): there is no clipboard, and
// the actions say so instead of ending the program.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/clipboard_runner.hpp"
#include "support/gtk_on_wayland.hpp"
#include "support/watchdog.hpp"

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

TEST(ClipboardWithoutSeatTest, WritingAndReadingFailAndTheProgramGoesOn) {
  auto session = support::GtkOnWayland::start(support::WaylandCompositor::Kind::WestonHeadless);
  ASSERT_TRUE(session) << session.error();
  ASSERT_EQ(gdk_display_get_default_seat(gdk_display_get_default()), nullptr);
  // Twice: the first failure leaves the program able to answer the next action.
  for (int round = 0; round < 2; ++round) support::expect_no_clipboard();
}

}  // namespace
