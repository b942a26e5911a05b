#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumva {

// Longest name kept, in Unicode scalar values.
inline constexpr std::size_t FILE_NAME_MAX_CHARS = 180;
// What is left when nothing of the text is usable.
inline constexpr std::string_view DEFAULT_FILE_NAME = "Lumva-Datei";

// Turns any text into one safe file name that is never empty: the part after the
// last separator, forbidden characters as "_", no blank or dot at the end, reserved
// device names prefixed with "_", at most FILE_NAME_MAX_CHARS characters.
std::string sanitize_file_name(std::string_view text);

}  // namespace lumva
