#pragma once

#include <filesystem>

namespace desktop {

// Opens a local file or folder with the desktop's default handler for its file URI.
// True when GIO reported no error; does not wait for the application.
bool open_path(const std::filesystem::path& path);

}  // namespace desktop
