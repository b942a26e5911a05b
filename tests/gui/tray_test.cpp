// The tray as setup builds it: under Xvfb with and without a StatusNotifierWatcher on
// the private session bus, its menu items and icon clicks going through the window
// shell to the program's handlers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/assets.hpp"
#include "app/autostart.hpp"
#include "app/tray_setup.hpp"
#include "core/log.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "shell/application.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_status_notifier_watcher.hpp"
#include "support/gui_harness.hpp"
#include "support/program_shell.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

std::shared_ptr<lumva::State> state = std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
std::shared_ptr<shell::Application> shell_app;

lumva::AppHandle handle() { return {state, shell_app}; }

fs::path config_folder() { return support::config_home(); }
fs::path app_folder() { return support::app_folder_path(); }
fs::path entry_path() { return support::autostart_entry_path(); }

std::string read_file(const fs::path& path) { return support::read_file(path).value_or(""); }

using support::LanguageOverride;

std::shared_ptr<lumva::Tray> tray() { return shell_app->state<lumva::Tray>(); }

// The menu as a user sees it: one line per entry, "-" for a separator, "[x] " or
// "[ ] " before a check item.
std::vector<std::string> menu_lines(GtkMenu* menu) {
  std::vector<std::string> lines;
  glib::GUnique<GList> children(gtk_container_get_children(GTK_CONTAINER(menu)));
  for (GList* it = children.get(); it; it = it->next) {
    GtkWidget* item = GTK_WIDGET(it->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      lines.emplace_back("-");
      continue;
    }
    std::string line;
    if (GTK_IS_CHECK_MENU_ITEM(item)) {
      line = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? "[x] " : "[ ] ";
    }
    line += gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (!gtk_widget_get_sensitive(item)) line += " (disabled)";
    if (gtk_menu_item_get_accel_path(GTK_MENU_ITEM(item))) line += " (accelerator)";
    lines.push_back(std::move(line));
  }
  return lines;
}

void activate(const std::string& id) {
  GtkMenuItem* item = tray()->menu->gtk_item(id);
  ASSERT_NE(item, nullptr) << id;
  gtk_menu_item_activate(item);
}

shell::Window* main_window() {
  if (shell::Window* existing = shell_app->window("main")) return existing;
  shell::WindowOptions options;
  options.label = "main";
  options.content = shell::LocalPage{"index.html"};
  options.visible = false;
  auto created = shell_app->create_window(std::move(options));
  EXPECT_TRUE(created) << (created ? "" : created.error().text());
  return created ? *created : nullptr;
}

// What the icon reports for a click on it, as the status icon hears it from GTK.
void send_icon_event(GdkEventType type, guint button) {
  GtkStatusIcon* icon = tray()->icon->status_icon();
  ASSERT_NE(icon, nullptr);
  GdkEvent* event = gdk_event_new(type);
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  gboolean handled = FALSE;
  const char* signal = type == GDK_BUTTON_RELEASE ? "button-release-event" : "button-press-event";
  g_signal_emit_by_name(icon, signal, event, &handled);
  gdk_event_free(event);
}

const std::vector<std::string> GERMAN_MENU = {
    "Lumva öffnen",       "-", "PC mit Lumva verbinden …",  "Berechtigungen …", "Alle Freigaben zurücksetzen",
    "Verbindung trennen", "-", "[x] Beim Anmelden starten", "Beenden"};
const std::vector<std::string> ENGLISH_MENU = {
    "Open Lumva", "-", "Connect PC with Lumva …", "Permissions …", "Reset all permissions",
    "Disconnect", "-", "[ ] Start at sign-in",    "Quit"};

class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shell::AppConfig config = support::program_shell_config("app.lumva.desktop.TrayTest");
    auto created = shell::Application::create(std::move(config));
    ASSERT_TRUE(created) << created.error().cause;
    shell_app = *created;
    // As the program's setup does: a log line written before the folder exists is lost.
    fs::create_directories(app_folder());
    lumva::set_log_path(app_folder() / "lumva.log");
  }
};

// Runs first: nothing owns the watcher's name yet.
TEST_F(TrayTest, WithoutATrayHostTheStatusIconCarriesTheMenu) {
  ASSERT_FALSE(shell::status_notifier_watcher_present());
  LanguageOverride language("de_DE.UTF-8");
  auto built = lumva::setup_tray(handle());
  ASSERT_TRUE(built) << built.error();
  ASSERT_TRUE(tray());
  EXPECT_EQ(tray()->icon->backend(), shell::TrayBackend::StatusIcon);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = tray()->icon->status_icon();
  ASSERT_NE(icon, nullptr);
  glib::GUnique<char> tooltip(gtk_status_icon_get_tooltip_text(icon));
  EXPECT_STREQ(tooltip.get(), "Lumva");
  EXPECT_TRUE(gtk_status_icon_get_visible(icon));
  GdkPixbuf* image = gtk_status_icon_get_pixbuf(icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 32);
  EXPECT_EQ(tray()->icon_pixels.size(), lumva::DEFAULT_WINDOW_ICON_RGBA.size());
  EXPECT_EQ(std::memcmp(tray()->icon_pixels.data(), lumva::DEFAULT_WINDOW_ICON_RGBA.data(), 4096), 0);

  // A first start: the first-run job writes the entry and the marker, then ticks.
  EXPECT_TRUE(support::spin_until([] { return fs::exists(app_folder() / "autostart_set"); }));
  EXPECT_TRUE(support::spin_until([] { return menu_lines(tray()->menu->gtk_menu()) == GERMAN_MENU; }))
      << testing::PrintToString(menu_lines(tray()->menu->gtk_menu()));
  EXPECT_TRUE(lumva::autostart_enabled());
  EXPECT_TRUE(support::spin_until(
      [] { return read_file(app_folder() / "lumva.log").find(" tray built\n") != std::string::npos; }));
}

TEST_F(TrayTest, OnlyAReleasedLeftClickShowsTheMainWindow) {
  shell::Window* window = main_window();
  ASSERT_NE(window, nullptr);
  window->hide();
  struct Click {
    std::string name;
    GdkEventType type;
    guint button;
  };
  const std::vector<Click> ignored = {
      {"left press", GDK_BUTTON_PRESS, 1},       {"double click", GDK_2BUTTON_PRESS, 1},
      {"right press", GDK_BUTTON_PRESS, 3},      {"right release", GDK_BUTTON_RELEASE, 3},
      {"middle release", GDK_BUTTON_RELEASE, 2}, {"other button", GDK_BUTTON_RELEASE, 8},
  };
  for (const Click& click : ignored) {
    send_icon_event(click.type, click.button);
    support::spin_pending();
    EXPECT_FALSE(window->is_visible()) << click.name;
  }
  send_icon_event(GDK_BUTTON_RELEASE, 1);
  EXPECT_TRUE(support::spin_until([&] { return window->is_visible(); }));
}

// A tray host appears on the bus, and the next tray registers with it.
TEST_F(TrayTest, WithATrayHostTheIndicatorRegistersWithIt) {
  auto watcher = support::FakeStatusNotifierWatcher::start();
  ASSERT_TRUE(watcher) << watcher.error();
  ASSERT_TRUE(shell::status_notifier_watcher_present());
  shell_app->manage<lumva::Tray>(nullptr);
  ASSERT_TRUE(lumva::set_autostart(false));

  LanguageOverride language("en_US");
  auto built = lumva::setup_tray(handle());
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(tray()->icon->backend(), shell::TrayBackend::Indicator);
  ASSERT_NE(tray()->icon->indicator(), nullptr);
  EXPECT_EQ(menu_lines(tray()->menu->gtk_menu()), ENGLISH_MENU);

  std::optional<support::FakeStatusNotifierWatcher::Registration> registration;
  ASSERT_TRUE(support::spin_until([&] {
    registration = (*watcher)->wait_for_registration(0ms);
    return registration.has_value();
  })) << "the indicator never registered";
  glib::GRef<GDBusConnection> bus = glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(bus);
  EXPECT_EQ(registration->sender, g_dbus_connection_get_unique_name(bus.get()));

  // The item the host would show: read back over the bus, as the host does.
  std::string path = registration->service.starts_with("/") ? registration->service : "/StatusNotifierItem";
  std::string owner = registration->service.starts_with("/") ? registration->sender : registration->service;
  GVariant* reply = nullptr;
  g_dbus_connection_call(
      bus.get(), owner.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.kde.StatusNotifierItem"), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 4000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer out) {
        *static_cast<GVariant**>(out) = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!*static_cast<GVariant**>(out)) *static_cast<GVariant**>(out) = g_variant_ref_sink(g_variant_new("()"));
      },
      &reply);
  ASSERT_TRUE(support::spin_until([&] { return reply != nullptr; }));
  glib::GRef<GVariant> properties = glib::adopt_gref(reply);
  ASSERT_TRUE(g_variant_is_of_type(properties.get(), G_VARIANT_TYPE("(a{sv})"))) << "GetAll failed on " << path;
  glib::GRef<GVariant> dict = glib::adopt_gref(g_variant_get_child_value(properties.get(), 0));
  auto text = [&](const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(dict.get(), key, "&s", &value) ? std::string(value) : std::string("<none>");
  };
  EXPECT_EQ(text("Id"), "main");
  EXPECT_EQ(text("Title"), "Lumva");
  EXPECT_EQ(text("Status"), "Active");
  EXPECT_EQ(text("IconThemePath"), tray()->icon->icon_file().parent_path().string());
  EXPECT_EQ(text("IconName"), tray()->icon->icon_file().stem().string());

  // The image the host loads is the default window icon.
  glib::GRef<GdkPixbuf> file_image =
      glib::adopt_gref(gdk_pixbuf_new_from_file(tray()->icon->icon_file().c_str(), nullptr));
  ASSERT_TRUE(file_image);
  ASSERT_EQ(gdk_pixbuf_get_width(file_image.get()), 32);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(file_image.get()), 4);
  const guint8* pixels = gdk_pixbuf_read_pixels(file_image.get());
  const int stride = gdk_pixbuf_get_rowstride(file_image.get());
  bool same = true;
  for (int y = 0; y < 32; ++y) {
    same = same && std::memcmp(pixels + y * stride, lumva::DEFAULT_WINDOW_ICON_RGBA.data() + y * 128, 128) == 0;
  }
  EXPECT_TRUE(same);
}

// Runs last, as it ends with "quit".
TEST_F(TrayTest, MenuItemsReachTheirCommands) {
  LanguageOverride language("en");
  shell::Window* window = main_window();
  ASSERT_NE(window, nullptr);
  window->hide();
  support::spin_pending();

  activate("open");
  EXPECT_TRUE(support::spin_until([&] { return window->is_visible(); }));

  activate("permissions");
  EXPECT_TRUE(support::spin_until([] { return shell_app->window("permissions") != nullptr; }));

  // A job: the handler returns at once and the dialog comes from a worker thread.
  lumva::set_permission_mode(handle(), "power", "always");
  activate("reset");
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, "All permissions are reset. Lumva asks on the PC again before every action.");
  EXPECT_EQ(lumva::permission_mode(handle(), "power"), "ask");
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, "_OK"));
  EXPECT_TRUE(support::spin_until([] { return support::message_dialogs().empty(); }));

  activate("unpair");
  dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, "This PC is not connected with Lumva.");
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, "_OK"));
  EXPECT_TRUE(support::spin_until([] { return support::message_dialogs().empty(); }));

  // The entry cannot be written: GTK ticks the item as it is clicked, and the job
  // then sets it back to the entry's real state.
  ASSERT_TRUE(lumva::set_autostart(false));
  tray()->menu->check_item("autostart")->set_checked(false);
  fs::create_directories(config_folder());
  fs::remove_all(config_folder() / "autostart");
  std::ofstream(config_folder() / "autostart") << "not a folder";
  activate("autostart");
  EXPECT_EQ(tray()->menu->check_item("autostart")->checked(), true);
  EXPECT_TRUE(support::spin_until([] { return tray()->menu->check_item("autostart")->checked() == false; }));
  fs::remove(config_folder() / "autostart");

  activate("autostart");
  EXPECT_TRUE(support::spin_until([] { return fs::exists(entry_path()); }));
  EXPECT_TRUE(support::spin_until([] { return tray()->menu->check_item("autostart")->checked() == true; }));

  EXPECT_FALSE(shell_app->exit_requested());
  activate("quit");
  EXPECT_TRUE(shell_app->exit_requested());
}

}  // namespace
