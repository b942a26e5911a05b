#pragma once

#include <filesystem>

namespace desktop {

// Moves a file or folder to the user's trash through GIO. True when it is there now.
bool trash_path(const std::filesystem::path& path);

}  // namespace desktop
