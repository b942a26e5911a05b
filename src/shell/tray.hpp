#pragma once

// The tray icon and its menu. Built on the GUI thread; menu and icon events arrive
// there too. A check item's tick can be set from any thread.

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glib/error.hpp"
#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"
#include "shell/rgba_image.hpp"
#include "shell/tray_backend.hpp"

namespace shell {

enum class TrayEntryKind { Item, Check, Separator };

struct TrayEntry {
  TrayEntryKind kind = TrayEntryKind::Item;
  std::string id;
  std::string label;     // plain text, no mnemonics
  bool checked = false;  // Check only: the tick at creation

  static TrayEntry item(std::string id, std::string label) {
    return {TrayEntryKind::Item, std::move(id), std::move(label), false};
  }
  static TrayEntry check(std::string id, std::string label, bool checked) {
    return {TrayEntryKind::Check, std::move(id), std::move(label), checked};
  }
  static TrayEntry separator() { return {TrayEntryKind::Separator, {}, {}, false}; }
};

class TrayMenu;

// A handle of one check item; cheap to copy and to pass to worker threads.
class TrayCheckItem {
 public:
  const std::string& id() const { return id_; }
  // Any thread; carried out on the GUI thread. Setting the tick is not a click: the
  // menu handler does not hear of it. False when the GUI no longer takes work.
  bool set_checked(bool checked) const;
  // GUI thread; none when the menu is gone.
  std::optional<bool> checked() const;

 private:
  friend class TrayMenu;
  TrayCheckItem(std::weak_ptr<TrayMenu> menu, std::string id) : menu_(std::move(menu)), id_(std::move(id)) {}
  std::weak_ptr<TrayMenu> menu_;
  std::string id_;
};

class TrayMenu : public std::enable_shared_from_this<TrayMenu> {
 public:
  // GUI thread. Every item and check item needs an id of its own.
  static glib::Result<std::shared_ptr<TrayMenu>> create(std::vector<TrayEntry> entries);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  // None when `id` names no check item.
  std::optional<TrayCheckItem> check_item(std::string_view id);
  GtkMenu* gtk_menu() const { return GTK_MENU(menu_.get()); }
  // The menu item of `id` (for tests that click it); null when there is none.
  GtkMenuItem* gtk_item(std::string_view id) const;

 private:
  friend class TrayIcon;
  friend class TrayCheckItem;
  struct Entry {
    TrayMenu* menu;
    std::string id;
    GtkWidget* widget;
    glib::SignalConnection activation;
  };
  TrayMenu() = default;
  static void on_activate(GtkMenuItem*, gpointer entry);
  Entry* find(std::string_view id) const;

  glib::GRef<GtkWidget> menu_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::function<void(const std::string&)> on_menu_;
};

enum class MouseButton { Left, Middle, Right, Other };
enum class ButtonState { Down, Up };
enum class TrayClick { Single, Double };

// A click on the icon, where the tray host reports one (the status icon does; an
// indicator's host keeps clicks to itself and opens the menu).
struct TrayIconEvent {
  TrayClick click = TrayClick::Single;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayOptions {
  std::string id;              // the indicator's id
  std::string application_id;  // names the runtime folder of the icon file an indicator reads
  RgbaImage icon;
  std::string tooltip;
  std::shared_ptr<TrayMenu> menu;
  bool menu_on_left_click = false;  // status icon only
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
  std::vector<std::string> indicator_libraries{"libayatana-appindicator3.so.1", "libappindicator3.so.1"};
};

class TrayIcon {
 public:
  // GUI thread. Fails when neither an indicator nor a status icon can be shown.
  static glib::Result<std::unique_ptr<TrayIcon>> create(TrayOptions options);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  TrayBackend backend() const { return backend_; }
  const std::shared_ptr<TrayMenu>& menu() const { return options_.menu; }
  // For tests: the status icon (StatusIcon backend) or the indicator object, else null.
  GtkStatusIcon* status_icon() const { return status_icon_.get(); }
  GObject* indicator() const { return indicator_.get(); }
  // The PNG an indicator's host reads; empty for the status icon.
  const std::filesystem::path& icon_file() const { return icon_file_; }

 private:
  explicit TrayIcon(TrayOptions options) : options_(std::move(options)) {}
  glib::Result<> build_indicator(const struct IndicatorApi& api);
  glib::Result<> build_status_icon();
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_activate(GtkStatusIcon*, gpointer self);

  TrayOptions options_;
  TrayBackend backend_ = TrayBackend::StatusIcon;
  glib::GRef<GtkStatusIcon> status_icon_;
  std::vector<glib::SignalConnection> status_icon_signals_;
  glib::GRef<GObject> indicator_;
  glib::GRef<GDBusConnection> session_bus_;
  std::filesystem::path icon_file_;
};

// Whether someone owns org.kde.StatusNotifierWatcher on the session bus.
bool status_notifier_watcher_present();

}  // namespace shell
