#include "shell/tray.hpp"

#include <gdk/gdkx.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <set>

#include "shell/gui_thread.hpp"
#include "shell/indicator_library.hpp"
#include "shell/no_throw.hpp"

namespace shell {
namespace {

constexpr int BUS_CALL_TIMEOUT_MS = 4000;

// Ids and application ids end up in a file name: keep it to a safe alphabet.
std::string file_safe(std::string_view text) {
  std::string safe;
  for (char c : text) safe += (g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.') ? c : '_';
  if (safe.empty() || safe.front() == '.') safe.insert(safe.begin(), '_');
  return safe;
}

glib::Result<std::filesystem::path> write_icon_file(const TrayOptions& options) {
  glib::GRef<GdkPixbuf> pixbuf = pixbuf_from_rgba(options.icon);
  if (!pixbuf) return std::unexpected(glib::Error{"the tray icon's pixels do not match its size"});
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / file_safe(options.application_id);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return std::unexpected(glib::Error::from_errno("cannot create " + folder.string(), errno));
  }
  gchar* raw = nullptr;
  gsize size = 0;
  glib::GErrorOut error;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &raw, &size, "png", error.out(), nullptr)) {
    return std::unexpected(glib::Error::from_gerror("cannot encode the tray icon", error.get()));
  }
  glib::GUnique<char> png(raw);
  std::filesystem::path file = folder / ("tray-" + file_safe(options.id) + ".png");
  if (!g_file_set_contents_full(file.c_str(), png.get(), static_cast<gssize>(size), G_FILE_SET_CONTENTS_CONSISTENT,
                                0600, error.out())) {
    return std::unexpected(glib::Error::from_gerror("cannot write the tray icon", error.get()));
  }
  return file;
}

MouseButton mouse_button(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return MouseButton::Other;
  }
}

bool display_is_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

bool status_notifier_watcher_present() {
  glib::GRef<GDBusConnection> bus = glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  glib::GRef<GVariant> reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      BUS_CALL_TIMEOUT_MS, nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

glib::Result<std::shared_ptr<TrayMenu>> TrayMenu::create(std::vector<TrayEntry> entries) {
  if (!is_gui_thread()) return std::unexpected(glib::Error{"the tray menu is built on the GUI thread"});
  std::set<std::string, std::less<>> ids;
  for (const auto& entry : entries) {
    if (entry.kind == TrayEntryKind::Separator) continue;
    if (entry.id.empty()) return std::unexpected(glib::Error{"the menu item \"" + entry.label + "\" has no id"});
    if (!ids.insert(entry.id).second)
      return std::unexpected(glib::Error{"two menu items have the id \"" + entry.id + "\""});
  }

  std::shared_ptr<TrayMenu> menu(new TrayMenu());
  menu->menu_ = glib::adopt_gref(gtk_menu_new());
  if (!menu->menu_) return std::unexpected(glib::Error{"cannot create the menu"});
  for (const auto& entry : entries) {
    GtkWidget* widget = nullptr;
    switch (entry.kind) {
      case TrayEntryKind::Separator:
        widget = gtk_separator_menu_item_new();
        break;
      case TrayEntryKind::Item:
        widget = gtk_menu_item_new_with_label(entry.label.c_str());
        break;
      case TrayEntryKind::Check:
        widget = gtk_check_menu_item_new_with_label(entry.label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), entry.checked);
        break;
    }
    if (!widget) return std::unexpected(glib::Error{"cannot create the menu item \"" + entry.id + "\""});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu->menu_.get()), widget);
    gtk_widget_show(widget);
    if (entry.kind == TrayEntryKind::Separator) continue;
    auto owned = std::make_unique<Entry>(Entry{menu.get(), entry.id, widget, {}});
    owned->activation = glib::SignalConnection::connect(widget, "activate", G_CALLBACK(on_activate), owned.get());
    menu->entries_.push_back(std::move(owned));
  }
  return menu;
}

TrayMenu::~TrayMenu() {
  // The entries and their handlers end before the menu's items do.
  entries_.clear();
  if (menu_) gtk_widget_destroy(menu_.get());
}

void TrayMenu::on_activate(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->menu->on_menu_) no_throw([&] { entry->menu->on_menu_(entry->id); });
}

TrayMenu::Entry* TrayMenu::find(std::string_view id) const {
  for (const auto& entry : entries_) {
    if (entry->id == id) return entry.get();
  }
  return nullptr;
}

GtkMenuItem* TrayMenu::gtk_item(std::string_view id) const {
  Entry* entry = find(id);
  return entry ? GTK_MENU_ITEM(entry->widget) : nullptr;
}

std::optional<TrayCheckItem> TrayMenu::check_item(std::string_view id) {
  Entry* entry = find(id);
  if (!entry || !GTK_IS_CHECK_MENU_ITEM(entry->widget)) return std::nullopt;
  return TrayCheckItem(weak_from_this(), entry->id);
}

bool TrayCheckItem::set_checked(bool checked) const {
  auto apply = [menu = menu_, id = id_, checked] {
    auto held = menu.lock();
    if (!held) return;
    TrayMenu::Entry* entry = held->find(id);
    if (!entry) return;
    // GTK reports a changed tick as an activation; that is no click of the user's.
    g_signal_handler_block(entry->widget, entry->activation.id());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry->widget), checked);
    g_signal_handler_unblock(entry->widget, entry->activation.id());
  };
  if (is_gui_thread()) {
    apply();
    return true;
  }
  return post_to_gui(std::move(apply));
}

std::optional<bool> TrayCheckItem::checked() const {
  auto held = menu_.lock();
  if (!held || !is_gui_thread()) return std::nullopt;
  TrayMenu::Entry* entry = held->find(id_);
  if (!entry) return std::nullopt;
  return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(entry->widget)) != FALSE;
}

glib::Result<std::unique_ptr<TrayIcon>> TrayIcon::create(TrayOptions options) {
  if (!is_gui_thread()) return std::unexpected(glib::Error{"the tray icon is built on the GUI thread"});
  if (!options.menu) return std::unexpected(glib::Error{"the tray icon needs a menu"});
  const IndicatorApi* api = load_indicator_api(options.indicator_libraries);
  TraySituation situation{status_notifier_watcher_present(), api != nullptr, display_is_x11()};
  auto backend = choose_tray_backend(situation);
  if (!backend) return std::unexpected(glib::Error{"no indicator library and no X11 display for a status icon"});

  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(options)));
  icon->backend_ = *backend;
  icon->options_.menu->on_menu_ = icon->options_.on_menu;
  auto built = *backend == TrayBackend::Indicator ? icon->build_indicator(*api) : icon->build_status_icon();
  if (!built) return std::unexpected(std::move(built.error()));
  return icon;
}

TrayIcon::~TrayIcon() {
  status_icon_signals_.clear();
  if (options_.menu) options_.menu->on_menu_ = nullptr;
  indicator_.reset();
  // The image was only for the tray host; the runtime folder keeps nothing of a program
  // that has gone, and its folder goes too once no other icon's image is left in it.
  if (!icon_file_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(icon_file_, ignored);
    std::filesystem::remove(icon_file_.parent_path(), ignored);
  }
}

glib::Result<> TrayIcon::build_indicator(const IndicatorApi& api) {
  auto file = write_icon_file(options_);
  if (!file) return std::unexpected(std::move(file.error()));
  icon_file_ = *file;
  std::string icon_name = icon_file_.stem().string();
  std::string folder = icon_file_.parent_path().string();

  // The indicator fetches the session bus and watches for the watcher in parallel; when
  // the watcher's answer comes first it never registers. With the bus connection alive
  // (the process-wide one only lives while someone holds it) its fetch completes first.
  session_bus_ = glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  indicator_ =
      glib::adopt_gref(api.create(options_.id.c_str(), icon_name.c_str(), INDICATOR_CATEGORY_APPLICATION_STATUS));
  if (!indicator_) return std::unexpected(glib::Error{"cannot create the indicator through " + api.library});
  api.set_icon_theme_path(indicator_.get(), folder.c_str());
  api.set_icon_full(indicator_.get(), icon_name.c_str(), options_.tooltip.c_str());
  api.set_title(indicator_.get(), options_.tooltip.c_str());
  api.set_menu(indicator_.get(), options_.menu->gtk_menu());
  api.set_status(indicator_.get(), INDICATOR_STATUS_ACTIVE);
  return {};
}

glib::Result<> TrayIcon::build_status_icon() {
  glib::GRef<GdkPixbuf> pixbuf = pixbuf_from_rgba(options_.icon);
  if (!pixbuf) return std::unexpected(glib::Error{"the tray icon's pixels do not match its size"});
  // GtkStatusIcon is deprecated, yet it is the one icon an X11 tray without a
  // StatusNotifierWatcher shows.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  status_icon_ = glib::adopt_gref(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
  if (!status_icon_) return std::unexpected(glib::Error{"cannot create the status icon"});
  gtk_status_icon_set_tooltip_text(status_icon_.get(), options_.tooltip.c_str());
  gtk_status_icon_set_title(status_icon_.get(), options_.tooltip.c_str());
  gtk_status_icon_set_visible(status_icon_.get(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto connect = [this](const char* signal, GCallback handler) {
    status_icon_signals_.push_back(glib::SignalConnection::connect(status_icon_.get(), signal, handler, this));
  };
  connect("button-press-event", G_CALLBACK(on_button));
  connect("button-release-event", G_CALLBACK(on_button));
  connect("popup-menu", G_CALLBACK(on_popup_menu));
  connect("activate", G_CALLBACK(on_activate));
  return {};
}

gboolean TrayIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  if (!event || !self->options_.on_icon) return FALSE;
  TrayIconEvent report;
  report.button = mouse_button(event->button);
  report.click = event->type == GDK_2BUTTON_PRESS ? TrayClick::Double : TrayClick::Single;
  report.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
  // The triple press carries nothing of its own.
  if (event->type == GDK_3BUTTON_PRESS) return FALSE;
  no_throw([&] { self->options_.on_icon(report); });
  // Let GTK go on, so a right click still opens the menu.
  return FALSE;
}

void TrayIcon::on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  gtk_menu_popup_at_pointer(self->options_.menu->gtk_menu(), nullptr);
}

void TrayIcon::on_activate(GtkStatusIcon*, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  if (self->options_.menu_on_left_click) gtk_menu_popup_at_pointer(self->options_.menu->gtk_menu(), nullptr);
}

}  // namespace shell
