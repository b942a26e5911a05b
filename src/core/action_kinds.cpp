#include "core/action_kinds.hpp"

#include <algorithm>

namespace lumva {

const std::array<std::string_view, 26> ACTION_KINDS = {
    "open_app",      "list_apps",       "open_url",       "system",
    "clipboard_set", "clipboard_get",   "list_folder",    "find_files",
    "open_folder",   "open_file",       "upload_to_cloud", "download_from_cloud",
    "trash_file",    "list_windows",    "window",         "power",
    "open_settings", "system_info",     "create_folder",  "rename",
    "copy_file",     "move_file",       "print_file",     "screenshot",
    "security_check", "read_file",
};

const std::array<ActionInfo, 26> ACTION_TABLE = {{
    {"open_app", "programs", "Programme starten", "Start programs", false},
    {"list_apps", "programs", "Liste der Programme lesen", "Read the list of programs", false},
    {"open_url", "programs", "Webseiten im Browser öffnen", "Open web pages in the browser", false},
    {"list_windows", "windows", "Offene Fenster ansehen (Titel)", "See open windows (titles)", false},
    {"window", "windows", "Fenster wechseln, minimieren, maximieren, schließen",
     "Switch, minimize, maximize, close windows", false},
    {"system", "system", "Lautstärke, Musik, Sperren, dunkler Modus", "Volume, music, lock, dark mode", false},
    {"open_settings", "system", "Systemeinstellungen öffnen", "Open system settings", false},
    {"system_info", "system", "Akku, Speicher und Systemversion lesen",
     "Read battery, storage and system version", false},
    {"security_check", "system", "Sicherheit prüfen (Virenschutz, Firewall, Updates)",
     "Check security (antivirus, firewall, updates)", false},
    {"power", "power", "Herunterfahren, Neustart, Energiesparen", "Shut down, restart, sleep", true},
    {"clipboard_set", "clipboard", "Text in die Zwischenablage legen", "Put text on the clipboard", false},
    {"clipboard_get", "clipboard", "Zwischenablage lesen", "Read the clipboard", true},
    {"list_folder", "files_read", "Ordner ansehen", "Look into folders", false},
    {"find_files", "files_read", "Dateien suchen", "Search files", false},
    {"open_folder", "files_read", "Ordner in der Dateiverwaltung öffnen", "Open folders in the file manager", false},
    {"open_file", "files_read", "Dateien öffnen", "Open files", true},
    {"read_file", "files_read", "Inhalt von Dateien lesen (geht an Lumva)",
     "Read the content of files (goes to Lumva)", true},
    {"print_file", "files_read", "Dateien drucken", "Print files", true},
    {"create_folder", "files_change", "Ordner anlegen", "Create folders", false},
    {"copy_file", "files_change", "Dateien kopieren", "Copy files", false},
    {"rename", "files_change", "Dateien umbenennen", "Rename files", true},
    {"move_file", "files_change", "Dateien verschieben", "Move files", true},
    {"trash_file", "files_change", "Dateien in den Papierkorb legen", "Move files to the recycle bin", true},
    {"upload_to_cloud", "cloud", "Dateien in die Lumva Cloud hochladen", "Upload files to the Lumva Cloud", true},
    {"download_from_cloud", "cloud", "Dateien aus der Lumva Cloud speichern", "Save files from the Lumva Cloud",
     false},
    {"screenshot", "screen", "Bildschirmfoto machen (in die Lumva Cloud)",
     "Take a screenshot (into the Lumva Cloud)", true},
}};

bool is_action_kind(std::string_view kind) {
  return std::ranges::find(ACTION_KINDS, kind) != ACTION_KINDS.end();
}

const ActionInfo* action_info(std::string_view kind) {
  auto it = std::ranges::find(ACTION_TABLE, kind, &ActionInfo::kind);
  return it == ACTION_TABLE.end() ? nullptr : &*it;
}

}  // namespace lumva
