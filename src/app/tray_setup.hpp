#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/tray.hpp"

namespace lumva {

// The tray, kept as the window shell's managed state for the whole run.
struct Tray {
  std::vector<unsigned char> icon_pixels;  // the image the icon was built from, RGBA
  std::shared_ptr<shell::TrayMenu> menu;
  std::unique_ptr<shell::TrayIcon> icon;
};

// Builds the tray menu and its items, starts the first-run autostart job, builds the
// tray icon and writes "tray built". An error stops start-up. GUI thread.
glib::Result<> setup_tray(const AppHandle& app);

// Takes the tray icon down, and with it the image it left for the tray host. GUI
// thread, once the event loop has ended.
void take_down_tray(shell::Application& app);

}  // namespace lumva
