#pragma once

#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/tray.hpp"

namespace lumva {

inline constexpr std::string_view AUTOSTART_ITEM_ID = "autostart";

// The tray menu, top to bottom, in the language of the moment; the "autostart"
// check item starts with `autostart_ticked`.
std::vector<shell::TrayEntry> tray_menu_entries(bool autostart_ticked);

// The menu handler. Window commands run at once; the others each start a job on a
// thread of their own, so the GUI thread never waits. GUI thread.
void on_tray_menu(const AppHandle& app, std::string_view id, const shell::TrayCheckItem& autostart_item);

// The icon handler: a released left click shows the main window. GUI thread.
void on_tray_icon(const AppHandle& app, const shell::TrayIconEvent& event);

}  // namespace lumva
