// Where the system's own files (/proc, /sys, /etc, /var, ...) are read from.
#pragma once

#include <filesystem>
#include <string_view>

namespace desktop {

// "/" in the shipped program; test builds may hand the program a fixture tree.
// Defined in src/config/shipped.cpp or src/config/testhost.cpp.
std::filesystem::path system_root();

// An absolute system path such as "/proc/meminfo", below system_root.
std::filesystem::path system_file(std::string_view absolute_path);

}  // namespace desktop
