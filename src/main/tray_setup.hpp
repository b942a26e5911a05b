#pragma once

#include <expected>
#include <string>

#include "main/app_handle.hpp"

namespace lumva {

// Builds the tray menu and its items, starts the first-run autostart job, builds the
// tray icon and writes "tray built". An error stops start-up. GUI thread.
std::expected<void, std::string> setup_tray(const AppHandle& app);

}  // namespace lumva
