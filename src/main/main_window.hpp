#pragma once

#include <string>
#include <string_view>

#include "main/app_handle.hpp"

namespace lumva {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The page the main web view loads first: LUMVA_DESKTOP_URL, else the service's "/launch".
std::string start_url();

// Whether `url` has the origin of the service base URL (scheme, host, port).
bool is_service_origin(std::string_view url);

// Brings the main window to the front; any thread, returns at once.
void show_main_window(const AppHandle& app);

// Navigates the main web view to the start page; any thread, returns at once.
void load_start_page(const AppHandle& app);

}  // namespace lumva
