#include "actions/system/settings_pages.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/programs.hpp"
#include "linux/session.hpp"

namespace lumva {

const std::array<SettingsPage, 25> SETTINGS_PAGES = {{
    {"display", "gnome-control-center", "display", "systemsettings", "kcm_kscreen", "Anzeige", "Display"},
    {"night_light", "gnome-control-center", "display", "systemsettings", "kcm_nightlight", "Nachtmodus", "Night light"},
    {"sound", "gnome-control-center", "sound", "systemsettings", "kcm_pulseaudio", "Ton", "Sound"},
    {"bluetooth", "gnome-control-center", "bluetooth", "systemsettings", "kcm_bluetooth", "Bluetooth", "Bluetooth"},
    {"wifi", "gnome-control-center", "wifi", "systemsettings", "kcm_networkmanagement", "WLAN", "Wi-Fi"},
    {"network", "gnome-control-center", "network", "systemsettings", "kcm_networkmanagement", "Netzwerk", "Network"},
    {"vpn", "gnome-control-center", "network", "systemsettings", "kcm_networkmanagement", "VPN", "VPN"},
    {"updates", "gnome-software", "--mode=updates", "plasma-discover", "--mode=update", "Aktualisierungen", "Updates"},
    {"apps", "gnome-control-center", "applications", "plasma-discover", "--mode=installed", "Installierte Apps",
     "Installed apps"},
    {"default_apps", "gnome-control-center", "default-apps", "systemsettings", "kcm_componentchooser", "Standard-Apps",
     "Default apps"},
    {"startup_apps", "", "", "systemsettings", "kcm_autostart", "Autostart", "Startup apps"},
    {"notifications", "gnome-control-center", "notifications", "systemsettings", "kcm_notifications",
     "Benachrichtigungen", "Notifications"},
    {"focus", "gnome-control-center", "notifications", "systemsettings", "kcm_notifications", "Nicht stören",
     "Do not disturb"},
    {"power", "gnome-control-center", "power", "systemsettings", "kcm_powerdevilprofilesconfig", "Energie", "Power"},
    {"storage", "baobab", "", "filelight", "", "Speicher", "Storage"},
    {"mouse", "gnome-control-center", "mouse", "systemsettings", "kcm_mouse", "Maus", "Mouse"},
    {"printers", "gnome-control-center", "printers", "systemsettings", "kcm_printer_manager", "Drucker", "Printers"},
    {"background", "gnome-control-center", "background", "systemsettings", "kcm_wallpaper", "Hintergrund",
     "Background"},
    {"colors", "gnome-control-center", "background", "systemsettings", "kcm_colors", "Farben", "Colors"},
    {"language", "gnome-control-center", "region", "systemsettings", "kcm_regionandlang", "Sprache & Region",
     "Language & region"},
    {"date_time", "gnome-control-center", "datetime", "systemsettings", "kcm_clock", "Datum & Uhrzeit", "Date & time"},
    {"privacy", "gnome-control-center", "privacy", "", "", "Datenschutz", "Privacy"},
    {"security", "", "", "", "", "Sicherheit", "Security"},
    {"accounts", "gnome-control-center", "user-accounts", "systemsettings", "kcm_users", "Benutzer", "Users"},
    {"about", "gnome-control-center", "info-overview", "systemsettings", "kcm_about-distro", "Info (Gerät)", "About"},
}};

namespace {

enum class DesktopFamily { None, Gnome, Kde };

DesktopFamily desktop_family() {
  if (desktop::is_kde()) return DesktopFamily::Kde;
  for (const std::string& name : desktop::desktop_names())
    if (name == "gnome" || name == "unity" || name == "budgie" || name == "pantheon") return DesktopFamily::Gnome;
  return DesktopFamily::None;
}

struct PageProgram {
  std::string path;
  std::string_view argument;
};

std::optional<PageProgram> page_program(const SettingsPage& page, DesktopFamily family) {
  if (family == DesktopFamily::None) return std::nullopt;
  const bool kde = family == DesktopFamily::Kde;
  const std::string_view program = kde ? page.kde_program : page.gnome_program;
  const std::string_view argument = kde ? page.kde_argument : page.gnome_argument;
  if (program.empty()) return std::nullopt;
  std::optional<std::string> path = desktop::find_program(program);
  // Plasma 5 ships the settings program under its older name only.
  if (!path && program == "systemsettings") path = desktop::find_program("systemsettings5");
  if (!path) return std::nullopt;
  return PageProgram{std::move(*path), argument};
}

}  // namespace

ActionResult action_open_settings(const ActionJob& job, std::string_view, const Json& args) {
  const std::string_view key = arg_str(args, "page");
  const auto page = std::find_if(SETTINGS_PAGES.begin(), SETTINGS_PAGES.end(),
                                 [&](const SettingsPage& row) { return row.key == key; });
  if (page == SETTINGS_PAGES.end()) return unsupported_result("unknown page ", key);

  const std::optional<PageProgram> program = page_program(*page, desktop_family());
  if (!program) return fail_result(CODE_PAGE_MISSING);

  std::string question = tr("Lumva möchte die Einstellungen „" + std::string(page->label_de) + "“ öffnen.",
                            "Lumva wants to open the settings “" + std::string(page->label_en) + "”.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  desktop::Command command = desktop::new_command(program->path);
  if (!program->argument.empty()) command.arg(std::string(program->argument));
  command.stdout_to(desktop::Stream::Null).stderr_to(desktop::Stream::Null);
  if (!command.spawn()) return fail_result(CODE_OPEN_FAILED);
  return done_result(Json{{"page", tr(page->label_de, page->label_en)}});
}

}  // namespace lumva
