#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace desktop {

// The whole regular file as UTF-8 text; none when it cannot be read, is no regular
// file (a FIFO or device node would block), holds more than SMALL_FILE_MAX_BYTES
// (file_bytes.hpp) or is not valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path);

// read_text without leading and trailing white space.
std::optional<std::string> read_text_trimmed(const std::filesystem::path& path);

}  // namespace desktop
