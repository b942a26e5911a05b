// The label of every action kind on the permissions page, written out as the user
// reads it, so tests hold the kinds table against these texts rather than itself.
#pragma once

#include <array>
#include <string_view>

namespace support {

struct KindLabel {
  std::string_view kind;
  std::string_view de;
  std::string_view en;
};

// In the order of the page.
inline constexpr std::array<KindLabel, 26> KIND_LABELS = {{
    {"open_app", "Programme starten", "Start programs"},
    {"list_apps", "Liste der Programme lesen", "Read the list of programs"},
    {"open_url", "Webseiten im Browser öffnen", "Open web pages in the browser"},
    {"list_windows", "Offene Fenster ansehen (Titel)", "See open windows (titles)"},
    {"window", "Fenster wechseln, minimieren, maximieren, schließen", "Switch, minimize, maximize, close windows"},
    {"system", "Lautstärke, Musik, Sperren, dunkler Modus", "Volume, music, lock, dark mode"},
    {"open_settings", "Systemeinstellungen öffnen", "Open system settings"},
    {"system_info", "Akku, Speicher und Systemversion lesen", "Read battery, storage and system version"},
    {"security_check", "Sicherheit prüfen (Virenschutz, Firewall, Updates)",
     "Check security (antivirus, firewall, updates)"},
    {"power", "Herunterfahren, Neustart, Energiesparen", "Shut down, restart, sleep"},
    {"clipboard_set", "Text in die Zwischenablage legen", "Put text on the clipboard"},
    {"clipboard_get", "Zwischenablage lesen", "Read the clipboard"},
    {"list_folder", "Ordner ansehen", "Look into folders"},
    {"find_files", "Dateien suchen", "Search files"},
    {"open_folder", "Ordner in der Dateiverwaltung öffnen", "Open folders in the file manager"},
    {"open_file", "Dateien öffnen", "Open files"},
    {"read_file", "Inhalt von Dateien lesen (geht an Lumva)", "Read the content of files (goes to Lumva)"},
    {"print_file", "Dateien drucken", "Print files"},
    {"create_folder", "Ordner anlegen", "Create folders"},
    {"copy_file", "Dateien kopieren", "Copy files"},
    {"rename", "Dateien umbenennen", "Rename files"},
    {"move_file", "Dateien verschieben", "Move files"},
    {"trash_file", "Dateien in den Papierkorb legen", "Move files to the recycle bin"},
    {"upload_to_cloud", "Dateien in die Lumva Cloud hochladen", "Upload files to the Lumva Cloud"},
    {"download_from_cloud", "Dateien aus der Lumva Cloud speichern", "Save files from the Lumva Cloud"},
    {"screenshot", "Bildschirmfoto machen (in die Lumva Cloud)", "Take a screenshot (into the Lumva Cloud)"},
}};

}  // namespace support
