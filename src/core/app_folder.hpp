#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_handle.hpp"
#include "glib/error.hpp"

namespace lumva {

// The user's configuration folder: an absolute XDG_CONFIG_HOME, else the home
// folder's ".config". None when there is no home folder either. Read anew at
// each call; creates nothing.
std::optional<std::filesystem::path> config_folder();

// The configuration folder joined with the application identifier.
std::optional<std::filesystem::path> app_folder();

// `name` inside the app folder; none without an app folder. Creates nothing.
std::optional<std::filesystem::path> app_file_path(std::string_view name);
std::optional<std::filesystem::path> app_file_path(const AppHandle& app, std::string_view name);

// Where the paired device is stored.
std::optional<std::filesystem::path> device_file_path();
std::optional<std::filesystem::path> device_file_path(const AppHandle& app);

// Marker files in the app folder: only their existence counts, never the content.
bool marker_present(const std::filesystem::path& marker);
// Writes "1" to `marker` (missing folders are created).
[[nodiscard]] glib::Result<> write_marker(const std::filesystem::path& marker);

}  // namespace lumva
