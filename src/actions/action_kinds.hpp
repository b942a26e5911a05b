#pragma once

// The kinds table: every action kind is one row in ACTION_TABLE below, and the
// other lists are views of it. Adding an action kind is one row there plus its own
// executor file in this folder.

#include <algorithm>
#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "actions/clipboard/clipboard.hpp"
#include "actions/cloud/cloud_download.hpp"
#include "actions/cloud/cloud_upload.hpp"
#include "actions/files/files_copy.hpp"
#include "actions/files/files_create.hpp"
#include "actions/files/files_find.hpp"
#include "actions/files/files_list.hpp"
#include "actions/files/files_open.hpp"
#include "actions/files/files_print.hpp"
#include "actions/files/files_read.hpp"
#include "actions/files/files_rename.hpp"
#include "actions/files/files_trash.hpp"
#include "actions/programs/open_url.hpp"
#include "actions/programs/programs.hpp"
#include "actions/screen/screenshot.hpp"
#include "actions/system/power.hpp"
#include "actions/system/security_check.hpp"
#include "actions/system/settings_pages.hpp"
#include "actions/system/system_controls.hpp"
#include "actions/system/system_info.hpp"
#include "actions/windows/windows.hpp"
#include "core/action_job.hpp"
#include "core/state.hpp"

namespace lumva {

// Carries out one action of its kind: checks the arguments, asks where the mode
// wants it (`ask_consent`) and does the work. Never throws on bad input.
using Executor = ActionResult (*)(const ActionJob& job, std::string_view id, const Json& args);

enum class OfferAlways : bool { No = false, Yes = true };
enum class OwnNotice : bool { No = false, Yes = true };

struct ActionInfo {
  std::string_view kind;
  std::string_view group;
  std::string_view label_de;
  std::string_view label_en;
  bool risky;
  // Whether the question may offer "Always allow" for this kind.
  OfferAlways offer_always;
  // The kind's place in the list of supported kinds sent to the service.
  std::size_t wire_position;
  Executor executor;
  // Whether the executor tells the user itself what it did, so a run without a
  // question needs no notice of its own.
  OwnNotice own_notice = OwnNotice::No;
};

// Executors that take only the arguments, or nothing besides the job, as table entries.
template <ActionResult (*Run)(const ActionJob&, const Json&)>
ActionResult with_args(const ActionJob& job, std::string_view, const Json& args) {
  return Run(job, args);
}
template <ActionResult (*Run)(const ActionJob&)>
ActionResult without_args(const ActionJob& job, std::string_view, const Json&) {
  return Run(job);
}

// One executor for both kinds.
inline ActionResult copy_file_executor(const ActionJob& job, std::string_view id, const Json& args) {
  return action_copy_move(job, id, args, CopyOrMove::Copy);
}
inline ActionResult move_file_executor(const ActionJob& job, std::string_view id, const Json& args) {
  return action_copy_move(job, id, args, CopyOrMove::Move);
}

// One row per kind, in the order of the permissions page.
inline constexpr std::array<ActionInfo, 26> ACTION_TABLE = {{
    {"open_app", "programs", "Programme starten", "Start programs", false, OfferAlways::Yes, 0,
     with_args<action_open_app>},
    {"list_apps", "programs", "Liste der Programme lesen", "Read the list of programs", false, OfferAlways::Yes, 1,
     without_args<action_list_apps>},
    {"open_url", "programs", "Webseiten im Browser öffnen", "Open web pages in the browser", false, OfferAlways::Yes, 2,
     with_args<action_open_url>},
    {"list_windows", "windows", "Offene Fenster ansehen (Titel)", "See open windows (titles)", false, OfferAlways::Yes,
     13, action_list_windows},
    {"window", "windows", "Fenster wechseln, minimieren, maximieren, schließen",
     "Switch, minimize, maximize, close windows", false, OfferAlways::Yes, 14, action_window},
    {"system", "system", "Lautstärke, Musik, Sperren, dunkler Modus", "Volume, music, lock, dark mode", false,
     OfferAlways::Yes, 3, with_args<action_system>},
    {"open_settings", "system", "Systemeinstellungen öffnen", "Open system settings", false, OfferAlways::Yes, 16,
     action_open_settings},
    {"system_info", "system", "Akku, Speicher und Systemversion lesen", "Read battery, storage and system version",
     false, OfferAlways::Yes, 17, action_system_info},
    {"security_check", "system", "Sicherheit prüfen (Virenschutz, Firewall, Updates)",
     "Check security (antivirus, firewall, updates)", false, OfferAlways::Yes, 24, action_security_check},
    {"power", "power", "Herunterfahren, Neustart, Energiesparen", "Shut down, restart, sleep", true, OfferAlways::No,
     15, with_args<action_power>},
    {"clipboard_set", "clipboard", "Text in die Zwischenablage legen", "Put text on the clipboard", false,
     OfferAlways::Yes, 4, with_args<action_clipboard_set>},
    {"clipboard_get", "clipboard", "Zwischenablage lesen", "Read the clipboard", true, OfferAlways::No, 5,
     without_args<action_clipboard_get>},
    {"list_folder", "files_read", "Ordner ansehen", "Look into folders", false, OfferAlways::Yes, 6,
     with_args<action_list_folder>},
    {"find_files", "files_read", "Dateien suchen", "Search files", false, OfferAlways::Yes, 7, action_find_files},
    {"open_folder", "files_read", "Ordner in der Dateiverwaltung öffnen", "Open folders in the file manager", false,
     OfferAlways::Yes, 8, with_args<action_open_folder>},
    {"open_file", "files_read", "Dateien öffnen", "Open files", true, OfferAlways::No, 9, with_args<action_open_file>},
    {"read_file", "files_read", "Inhalt von Dateien lesen (geht an Lumva)", "Read the content of files (goes to Lumva)",
     true, OfferAlways::No, 25, action_read_file},
    {"print_file", "files_read", "Dateien drucken", "Print files", true, OfferAlways::No, 22,
     with_args<action_print_file>},
    {"create_folder", "files_change", "Ordner anlegen", "Create folders", false, OfferAlways::Yes, 18,
     with_args<action_create_folder>},
    {"copy_file", "files_change", "Dateien kopieren", "Copy files", false, OfferAlways::Yes, 20, copy_file_executor},
    {"rename", "files_change", "Dateien umbenennen", "Rename files", true, OfferAlways::No, 19,
     with_args<action_rename>},
    {"move_file", "files_change", "Dateien verschieben", "Move files", true, OfferAlways::No, 21, move_file_executor},
    {"trash_file", "files_change", "Dateien in den Papierkorb legen", "Move files to the recycle bin", true,
     OfferAlways::No, 12, with_args<action_trash_file>},
    {"upload_to_cloud", "cloud", "Dateien in die Lumva Cloud hochladen", "Upload files to the Lumva Cloud", true,
     OfferAlways::No, 10, action_upload_to_cloud},
    {"download_from_cloud", "cloud", "Dateien aus der Lumva Cloud speichern", "Save files from the Lumva Cloud", false,
     OfferAlways::Yes, 11, action_download_from_cloud},
    {"screenshot", "screen", "Bildschirmfoto machen (in die Lumva Cloud)", "Take a screenshot (into the Lumva Cloud)",
     true, OfferAlways::No, 23, action_screenshot, OwnNotice::Yes},
}};

namespace detail {

constexpr std::array<std::string_view, ACTION_TABLE.size()> kinds_in_wire_order() {
  std::array<std::string_view, ACTION_TABLE.size()> kinds{};
  for (const ActionInfo& row : ACTION_TABLE) kinds.at(row.wire_position) = row.kind;
  return kinds;
}

constexpr std::size_t always_allowed_count() {
  return static_cast<std::size_t>(std::ranges::count(ACTION_TABLE, OfferAlways::Yes, &ActionInfo::offer_always));
}

}  // namespace detail

// The supported kinds in the order the service is told them.
inline constexpr std::array<std::string_view, ACTION_TABLE.size()> ACTION_KINDS = detail::kinds_in_wire_order();

// The kinds whose question may offer "Always allow", in the same order.
inline constexpr auto ALWAYS_ALLOWED_KINDS = [] {
  std::array<std::string_view, detail::always_allowed_count()> kinds{};
  std::size_t next = 0;
  for (std::string_view kind : ACTION_KINDS) {
    const auto row = std::ranges::find(ACTION_TABLE, kind, &ActionInfo::kind);
    if (row->offer_always == OfferAlways::Yes) kinds.at(next++) = kind;
  }
  return kinds;
}();

static_assert(std::ranges::none_of(ACTION_KINDS, &std::string_view::empty), "each wire position once");
static_assert(std::ranges::all_of(ACTION_TABLE,
                                  [](const ActionInfo& row) {
                                    return row.offer_always == (row.risky ? OfferAlways::No : OfferAlways::Yes);
                                  }),
              "\"Always allow\" is offered exactly for the kinds that are not risky");

constexpr bool is_action_kind(std::string_view kind) {
  return std::ranges::find(ACTION_KINDS, kind) != ACTION_KINDS.end();
}

// The row of `kind`, or null for an unknown kind.
constexpr const ActionInfo* action_info(std::string_view kind) {
  const auto* row = std::ranges::find(ACTION_TABLE, kind, &ActionInfo::kind);
  return row == ACTION_TABLE.end() ? nullptr : row;
}

}  // namespace lumva
