#pragma once

#include <filesystem>

#include "glib/error.hpp"

namespace desktop {

// Opens a local file or folder with the desktop's default handler for its file URI.
// Does not wait for the application.
[[nodiscard]] glib::Result<> open_path(const std::filesystem::path& path);

}  // namespace desktop
