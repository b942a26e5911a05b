#pragma once

#include <filesystem>

namespace lumva {

// Moves one file or folder to the desktop's trash through GIO. True when it is
// there now.
bool trash_path(const std::filesystem::path& path);

}  // namespace lumva
