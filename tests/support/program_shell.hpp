#pragma once

// What tests that build the program's window shell in their own process share: the
// shell's configuration and the folders the program writes to.

#include <filesystem>
#include <optional>
#include <string>

#include "shell/app_config.hpp"
#include "support/files.hpp"

namespace support {

// The shell's configuration as the program builds it (identity, local scheme,
// embedded pages, window icon) under `application_id`, so it never meets a real
// program's single-instance service.
shell::AppConfig program_shell_config(const std::string& application_id);

// $XDG_CONFIG_HOME, which run-session.sh gives every GUI test.
std::filesystem::path config_home();
// The program's app folder and its autostart entry there, spelled out so a changed
// identifier shows.
std::filesystem::path app_folder_path();
std::filesystem::path autostart_entry_path();

}  // namespace support
