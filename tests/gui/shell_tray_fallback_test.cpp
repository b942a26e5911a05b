#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "shell/tray.hpp"
#include "support/fakes/fake_status_notifier_watcher.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

const std::vector<unsigned char> PIXELS(32 * 32 * 4, 0xc0);

shell::Application& app() {
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellTrayFallbackTest";
    config.program_name = "shell-tray-fallback-test";
    config.local_scheme = "fallbacktest";
    return support::create_app(std::move(config));
  }();
  return *instance;
}

std::shared_ptr<shell::TrayMenu> make_menu() {
  auto menu = shell::TrayMenu::create({shell::TrayEntry::item("open", "Open"), shell::TrayEntry::separator(),
                                       shell::TrayEntry::check("autostart", "Start at sign-in", true),
                                       shell::TrayEntry::item("quit", "Quit")});
  EXPECT_TRUE(menu) << (menu ? "" : menu.error().text());
  return menu ? *menu : nullptr;
}

struct Recorded {
  std::vector<std::string> items;
  std::vector<shell::TrayIconEvent> clicks;
};

shell::TrayOptions options_with(std::shared_ptr<shell::TrayMenu> menu, Recorded& recorded) {
  shell::TrayOptions options;
  options.id = "fallback";
  options.application_id = "org.example.ShellTrayFallbackTest";
  options.icon = {32, 32, PIXELS};
  options.tooltip = "Probe tooltip";
  options.menu = std::move(menu);
  options.on_menu = [&recorded](const std::string& id) { recorded.items.push_back(id); };
  options.on_icon = [&recorded](const shell::TrayIconEvent& event) { recorded.clicks.push_back(event); };
  return options;
}

bool same(const shell::TrayIconEvent& a, const shell::TrayIconEvent& b) {
  return a.click == b.click && a.button == b.button && a.state == b.state;
}

TEST(TrayFallback, WithoutAWatcherTheStatusIconReportsClicks) {
  (void)app();
  ASSERT_FALSE(shell::status_notifier_watcher_present());
  Recorded recorded;
  auto icon = shell::TrayIcon::create(options_with(make_menu(), recorded));
  ASSERT_TRUE(icon) << icon.error();
  ASSERT_EQ((*icon)->backend(), shell::TrayBackend::StatusIcon);
  GtkStatusIcon* status = (*icon)->status_icon();
  ASSERT_NE(status, nullptr);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  glib::GUnique<char> tooltip(gtk_status_icon_get_tooltip_text(status));
  EXPECT_STREQ(tooltip.get(), "Probe tooltip");
  EXPECT_TRUE(gtk_status_icon_get_visible(status));
  G_GNUC_END_IGNORE_DEPRECATIONS

  struct Case {
    GdkEventType type;
    guint button;
    shell::TrayIconEvent expected;
  };
  using shell::ButtonState;
  using shell::MouseButton;
  using shell::TrayClick;
  const std::vector<Case> cases = {
      {GDK_BUTTON_PRESS, 1, {TrayClick::Single, MouseButton::Left, ButtonState::Down}},
      {GDK_BUTTON_RELEASE, 1, {TrayClick::Single, MouseButton::Left, ButtonState::Up}},
      {GDK_2BUTTON_PRESS, 1, {TrayClick::Double, MouseButton::Left, ButtonState::Down}},
      {GDK_BUTTON_RELEASE, 3, {TrayClick::Single, MouseButton::Right, ButtonState::Up}},
      {GDK_BUTTON_RELEASE, 2, {TrayClick::Single, MouseButton::Middle, ButtonState::Up}},
      {GDK_BUTTON_RELEASE, 8, {TrayClick::Single, MouseButton::Other, ButtonState::Up}},
  };
  for (const auto& c : cases) {
    recorded.clicks.clear();
    GdkEvent* event = gdk_event_new(c.type);
    event->button.button = c.button;
    gboolean handled = FALSE;
    const char* signal = c.type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event";
    g_signal_emit_by_name(status, signal, event, &handled);
    gdk_event_free(event);
    ASSERT_EQ(recorded.clicks.size(), 1u) << c.button;
    EXPECT_TRUE(same(recorded.clicks[0], c.expected)) << c.type << " " << c.button;
    EXPECT_FALSE(handled) << "GTK goes on, so a right click still opens the menu";
  }

  // Menu items report their ids; a tick set from a worker is not a click.
  auto menu = (*icon)->menu();
  gtk_menu_item_activate(menu->gtk_item("quit"));
  gtk_menu_item_activate(menu->gtk_item("autostart"));
  EXPECT_EQ(recorded.items, (std::vector<std::string>{"quit", "autostart"}));
  auto item = menu->check_item("autostart");
  ASSERT_TRUE(item);
  EXPECT_FALSE(menu->check_item("quit")) << "a plain item has no tick";
  EXPECT_FALSE(menu->check_item("nothing"));
  EXPECT_EQ(item->checked(), false);  // the click above took the tick away
  std::thread worker([&] { EXPECT_TRUE(item->set_checked(true)); });
  worker.join();
  ASSERT_TRUE(support::spin_until([&] { return item->checked() == true; }));
  EXPECT_EQ(recorded.items.size(), 2u);
}

TEST(TrayFallback, AWatcherWithoutAnIndicatorLibraryStillGetsAnIcon) {
  (void)app();
  auto watcher = support::FakeStatusNotifierWatcher::start();
  ASSERT_TRUE(watcher) << watcher.error();
  ASSERT_TRUE(shell::status_notifier_watcher_present());
  Recorded recorded;
  auto options = options_with(make_menu(), recorded);
  options.indicator_libraries = {"libno-such-indicator.so.1"};
  auto icon = shell::TrayIcon::create(std::move(options));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ((*icon)->backend(), shell::TrayBackend::StatusIcon);
}

TEST(TrayFallback, MenusAndIconsThatCannotBeBuiltAreErrors) {
  (void)app();
  struct Case {
    const char* name;
    std::vector<shell::TrayEntry> entries;
  };
  const std::vector<Case> cases = {
      {"twice the same id", {shell::TrayEntry::item("open", "Open"), shell::TrayEntry::check("open", "Again", false)}},
      {"no id", {shell::TrayEntry::item("", "Nameless")}},
  };
  for (const auto& c : cases) EXPECT_FALSE(shell::TrayMenu::create(c.entries)) << c.name;

  Recorded recorded;
  auto no_menu = options_with(nullptr, recorded);
  EXPECT_FALSE(shell::TrayIcon::create(std::move(no_menu)));
  auto bad_icon = options_with(make_menu(), recorded);
  bad_icon.icon = {32, 32, std::span<const unsigned char>(PIXELS).first(100)};
  EXPECT_FALSE(shell::TrayIcon::create(std::move(bad_icon)));

  // Built off the GUI thread: refused.
  std::thread worker([] { EXPECT_FALSE(shell::TrayMenu::create({shell::TrayEntry::item("a", "A")})); });
  worker.join();
}

}  // namespace
