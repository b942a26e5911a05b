#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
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
using glib::adopt_gref;
using glib::GRef;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

std::vector<unsigned char> icon_pixels() {
  std::vector<unsigned char> pixels(32 * 32 * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<unsigned char>(i / 4 % 32 * 8);
    pixels[i + 1] = static_cast<unsigned char>(i / 4 / 32 * 8);
    pixels[i + 2] = 0x80;
    pixels[i + 3] = 0xff;
  }
  return pixels;
}

shell::Application& app() {
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellTrayTest";
    config.program_name = "shell-tray-test";
    config.local_scheme = "traytest";
    return support::create_app(std::move(config));
  }();
  return *instance;
}

GDBusConnection* bus() {
  static glib::GRef<GDBusConnection> connection =
      glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return connection.get();
}

// The indicator is served by this very thread's loop: call asynchronously and spin.
glib::GRef<GVariant> call(const std::string& name, const std::string& path, const char* interface, const char* method,
                          GVariant* params) {
  struct Outcome {
    bool done = false;
    glib::GRef<GVariant> reply;
  } outcome;
  g_dbus_connection_call(
      bus(), name.c_str(), path.c_str(), interface, method, params, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 4000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->reply = glib::adopt_gref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
        out->done = true;
      },
      &outcome);
  EXPECT_TRUE(support::spin_until([&] { return outcome.done; }));
  return outcome.reply;
}

struct MenuRow {
  int id = 0;
  std::string label;
  std::string type;
  std::string toggle_type;
  int toggle_state = -1;
};

std::vector<MenuRow> menu_layout(const std::string& name, const std::string& path) {
  std::vector<MenuRow> rows;
  const char* no_properties[] = {nullptr};
  glib::GRef<GVariant> reply =
      call(name, path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, no_properties));
  if (!reply) return rows;
  glib::GRef<GVariant> layout = glib::adopt_gref(g_variant_get_child_value(reply.get(), 1));
  glib::GRef<GVariant> children = glib::adopt_gref(g_variant_get_child_value(layout.get(), 2));
  for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
    glib::GRef<GVariant> boxed = glib::adopt_gref(g_variant_get_child_value(children.get(), i));
    glib::GRef<GVariant> child = glib::adopt_gref(g_variant_get_variant(boxed.get()));
    MenuRow row;
    glib::GRef<GVariant> props = glib::adopt_gref(g_variant_get_child_value(child.get(), 1));
    g_variant_get_child(child.get(), 0, "i", &row.id);
    const char* text = nullptr;
    if (g_variant_lookup(props.get(), "label", "&s", &text)) row.label = text;
    if (g_variant_lookup(props.get(), "type", "&s", &text)) row.type = text;
    if (g_variant_lookup(props.get(), "toggle-type", "&s", &text)) row.toggle_type = text;
    g_variant_lookup(props.get(), "toggle-state", "i", &row.toggle_state);
    rows.push_back(row);
  }
  return rows;
}

TEST(Tray, RegistersWithTheWatcherAndServesItsMenuOverTheBus) {
  auto watcher = support::FakeStatusNotifierWatcher::start();
  ASSERT_TRUE(watcher) << watcher.error();
  (void)app();

  auto menu = shell::TrayMenu::create({shell::TrayEntry::item("open", "Lumva öffnen"), shell::TrayEntry::separator(),
                                       shell::TrayEntry::check("autostart", "Beim Anmelden starten", false),
                                       shell::TrayEntry::item("quit", "Beenden")});
  ASSERT_TRUE(menu) << menu.error();
  std::vector<std::string> activated;
  auto pixels = icon_pixels();
  shell::TrayOptions options;
  options.id = "probe-tray";
  options.application_id = "org.example.ShellTrayTest";
  options.icon = {32, 32, pixels};
  options.tooltip = "Probe";
  options.menu = *menu;
  options.on_menu = [&](const std::string& id) {
    EXPECT_TRUE(shell::is_gui_thread());
    activated.push_back(id);
  };
  auto icon = shell::TrayIcon::create(std::move(options));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ((*icon)->backend(), shell::TrayBackend::Indicator);

  ASSERT_TRUE(support::spin_until([&] { return !(*watcher)->registrations().empty(); }));
  auto registration = (*watcher)->registrations().front();
  ASSERT_FALSE(registration.sender.empty());
  ASSERT_EQ(registration.service.front(), '/') << registration.service;

  glib::GRef<GVariant> all = call(registration.sender, registration.service, "org.freedesktop.DBus.Properties",
                                  "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_TRUE(all);
  glib::GRef<GVariant> props = glib::adopt_gref(g_variant_get_child_value(all.get(), 0));
  auto text = [&](const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(props.get(), key, "&s", &value) ? std::string(value) : std::string("<none>");
  };
  EXPECT_EQ(text("Id"), "probe-tray");
  EXPECT_EQ(text("Title"), "Probe");
  EXPECT_EQ(text("Status"), "Active");
  auto file = (*icon)->icon_file();
  EXPECT_EQ(text("IconName"), file.stem().string());
  EXPECT_EQ(text("IconThemePath"), file.parent_path().string());
  const char* menu_path = nullptr;
  ASSERT_TRUE(g_variant_lookup(props.get(), "Menu", "&o", &menu_path));
  std::string menu_object = menu_path;

  // The host reads the icon from the file: the very pixels the program gave.
  glib::GRef<GdkPixbuf> image = glib::adopt_gref(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
  ASSERT_TRUE(image);
  ASSERT_EQ(gdk_pixbuf_get_width(image.get()), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(image.get()), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(image.get()));
  const guchar* read = gdk_pixbuf_read_pixels(image.get());
  int stride = gdk_pixbuf_get_rowstride(image.get());
  for (int y = 0; y < 32; ++y) {
    EXPECT_EQ(std::vector<unsigned char>(read + y * stride, read + y * stride + 128),
              std::vector<unsigned char>(pixels.begin() + y * 128, pixels.begin() + (y + 1) * 128))
        << "row " << y;
  }

  std::vector<MenuRow> rows;
  ASSERT_TRUE(support::spin_until([&] {
    rows = menu_layout(registration.sender, menu_object);
    return rows.size() == 4;
  }));
  EXPECT_EQ(rows[0].label, "Lumva öffnen");
  EXPECT_EQ(rows[1].type, "separator");
  EXPECT_EQ(rows[2].label, "Beim Anmelden starten");
  EXPECT_EQ(rows[2].toggle_type, "checkmark");
  EXPECT_EQ(rows[2].toggle_state, 0);
  EXPECT_EQ(rows[3].label, "Beenden");

  auto click = [&](int id) {
    return call(registration.sender, menu_object, "com.canonical.dbusmenu", "Event",
                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  };
  ASSERT_TRUE(click(rows[0].id));
  ASSERT_TRUE(support::spin_until([&] { return activated.size() == 1; }));
  EXPECT_EQ(activated, std::vector<std::string>{"open"});

  // A worker ticks the item: the host sees the tick, and it is no click.
  auto item = (*menu)->check_item("autostart");
  ASSERT_TRUE(item);
  std::thread worker([&] { EXPECT_TRUE(item->set_checked(true)); });
  worker.join();
  EXPECT_TRUE(support::spin_until([&] {
    auto now = menu_layout(registration.sender, menu_object);
    return now.size() == 4 && now[2].toggle_state == 1;
  }));
  EXPECT_EQ(item->checked(), true);
  EXPECT_EQ(activated, std::vector<std::string>{"open"});

  ASSERT_TRUE(click(rows[2].id));
  ASSERT_TRUE(support::spin_until([&] { return activated.size() == 2; }));
  EXPECT_EQ(activated.back(), "autostart");
}

}  // namespace
