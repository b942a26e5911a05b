#pragma once

#include <filesystem>
#include <string_view>

namespace desktop {

// The user's autostart entry of the program `app_identifier`; the folder is neither
// created nor tested.
std::filesystem::path autostart_file_path(std::string_view app_identifier);

}  // namespace desktop
