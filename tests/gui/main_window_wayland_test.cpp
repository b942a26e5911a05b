// The main window on a Wayland compositor: GTK there cannot take a minimized window
// back, so showing it must still bring it on screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/main_window.hpp"
#include "fake_service/fake_service.hpp"
#include "shell/window.hpp"
#include "support/fakes/fake_status_notifier_watcher.hpp"
#include "support/fakes/wayland_compositor.hpp"
#include "support/gui_harness.hpp"
#include "support/main_window_host.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

constexpr unsigned LOADING_PAGE_BACKGROUND = 0x030617;

struct World {
  std::unique_ptr<support::WaylandCompositor> weston;
  unsigned desktop = 0;  // the middle of the empty screen
  fake::FakeService service;
  support::MainWindowHost* host = nullptr;
};

World& world() {
  static World* w = [] {
    auto weston = support::WaylandCompositor::start(support::WaylandCompositor::Kind::WestonDesktop);
    if (!weston) throw std::runtime_error("weston: " + weston.error());
    // Before GTK opens its display.
    ::setenv("GDK_BACKEND", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", (*weston)->display().c_str(), 1);
    auto* made = new World();
    made->weston = std::move(*weston);
    // The desktop shell fades its background in a moment after weston listens: the
    // desktop is there once two pictures in a row agree.
    std::optional<unsigned> desktop, before;
    bool settled = support::spin_until(
        [&] {
          before = desktop;
          auto shot = made->weston->screenshot("wayland_empty_desktop");
          desktop = shot ? support::pixel_at(shot->get(), 512, 400) : std::nullopt;
          return desktop && *desktop != 0 && desktop == before;
        },
        20s);
    if (!settled) throw std::runtime_error("weston shows no desktop");
    made->desktop = *desktop;
    made->host = &support::MainWindowHost::start(made->service.base_url());
    return made;
  }();
  return *w;
}

// Colours that differ by a step or two in a channel, as the last frames of weston's
// fades do.
bool near(std::optional<unsigned> a, unsigned b) {
  if (!a) return false;
  for (int shift : {0, 8, 16}) {
    int one = int((*a >> shift) & 0xFF), other = int((b >> shift) & 0xFF);
    if (std::abs(one - other) > 8) return false;
  }
  return true;
}

// The middle of the screen as the compositor shows it, once it is near `expected` (or
// the last colour seen when it never gets there).
std::optional<unsigned> screen_middle_becomes(unsigned expected, const std::string& screenshot) {
  std::optional<unsigned> middle;
  support::spin_until(
      [&] {
        auto shot = world().weston->screenshot(screenshot);
        middle = shot ? support::pixel_at(shot->get(), 512, 400) : std::nullopt;
        return near(middle, expected);
      },
      10s);
  return middle;
}

TEST(MainWindowOnWayland, ClosedWindowComesBackWhenShown) {
  support::MainWindowHost& host = *world().host;
  ASSERT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkWaylandDisplay");

  struct Case {
    const char* name;
    bool tray_host;
  };
  for (const Case& c : {Case{"minimized", false}, Case{"hidden", true}}) {
    std::unique_ptr<support::FakeStatusNotifierWatcher> watcher;
    if (c.tray_host) {
      auto started = support::FakeStatusNotifierWatcher::start();
      ASSERT_TRUE(started) << started.error();
      watcher = std::move(*started);
    }
    shell::Window* main = host.open_main(std::nullopt);
    ASSERT_TRUE(main);
    ASSERT_TRUE(support::wait_for_load(main->web_view(), "lumva://localhost/index.html"));
    ASSERT_TRUE(near(screen_middle_becomes(LOADING_PAGE_BACKGROUND, std::string("wayland_main_") + c.name + "_before"),
                     LOADING_PAGE_BACKGROUND))
        << c.name;

    main->close();
    EXPECT_TRUE(near(screen_middle_becomes(world().desktop, std::string("wayland_main_") + c.name), world().desktop))
        << c.name << ": still on screen";
    if (!c.tray_host) {
      EXPECT_TRUE(main->is_minimized()) << "the window knows it asked to be minimized";
    }
    EXPECT_EQ(host.app().window("main"), main);

    lumva::show_main_window(host.handle());
    EXPECT_TRUE(
        near(screen_middle_becomes(LOADING_PAGE_BACKGROUND, std::string("wayland_main_") + c.name + "_shown_again"),
             LOADING_PAGE_BACKGROUND))
        << c.name << ": not back";
    EXPECT_FALSE(main->is_minimized());
    EXPECT_TRUE(support::spin_until([&] { return main->is_maximized(); })) << c.name << ": no longer maximized";
    host.destroy_main();
  }
}

}  // namespace
