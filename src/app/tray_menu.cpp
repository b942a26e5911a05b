#include "app/tray_menu.hpp"

#include <string>

#include "app/main_window.hpp"
#include "app/permissions_page.hpp"
#include "app/tray_jobs.hpp"
#include "core/language.hpp"
#include "core/threads.hpp"
#include "shell/application.hpp"

namespace lumva {

std::vector<shell::TrayEntry> tray_menu_entries(bool autostart_ticked) {
  using shell::TrayEntry;
  return {
      TrayEntry::item("open", tr("Lumva öffnen", "Open Lumva")),
      TrayEntry::separator(),
      TrayEntry::item("pair", tr("PC mit Lumva verbinden …", "Connect PC with Lumva …")),
      TrayEntry::item("permissions", tr("Berechtigungen …", "Permissions …")),
      TrayEntry::item("reset", tr("Alle Freigaben zurücksetzen", "Reset all permissions")),
      TrayEntry::item("unpair", tr("Verbindung trennen", "Disconnect")),
      TrayEntry::separator(),
      TrayEntry::check(std::string(AUTOSTART_ITEM_ID), tr("Beim Anmelden starten", "Start at sign-in"),
                       autostart_ticked),
      TrayEntry::item("quit", tr("Beenden", "Quit")),
  };
}

void on_tray_menu(const AppHandle& app, std::string_view id, const shell::TrayCheckItem& autostart_item) {
  if (id == "open") {
    show_main_window(app);
  } else if (id == "permissions") {
    open_permissions_window(app);
  } else if (id == "quit") {
    if (app.shell) app.shell->exit(0);
  } else if (id == "pair") {
    spawn_detached("pair", [app] { pair_job(app); });
  } else if (id == "reset") {
    spawn_detached("reset permissions", [app] { reset_permissions_job(app); });
  } else if (id == "unpair") {
    spawn_detached("unpair", [app] { unpair_job(app); });
  } else if (id == AUTOSTART_ITEM_ID) {
    spawn_detached("toggle autostart", [app, autostart_item] { toggle_autostart_job(app, autostart_item); });
  }
}

void on_tray_icon(const AppHandle& app, const shell::TrayIconEvent& event) {
  if (event.button == shell::MouseButton::Left && event.state == shell::ButtonState::Up &&
      event.click == shell::TrayClick::Single) {
    show_main_window(app);
  }
}

}  // namespace lumva
