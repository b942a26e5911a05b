// Reading back what a file action left on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// The file's bytes; empty when it cannot be read.
std::string file_content(const std::filesystem::path& path);

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace support
