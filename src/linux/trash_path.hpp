#pragma once

#include <filesystem>

#include "glib/error.hpp"

namespace desktop {

// Moves a file or folder to the user's trash through GIO; on success it is there now.
[[nodiscard]] glib::Result<> trash_path(const std::filesystem::path& path);

}  // namespace desktop
