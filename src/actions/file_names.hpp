#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumva {

// Longest name sanitize_file_name gives, in Unicode scalar values.
inline constexpr std::size_t FILE_NAME_MAX_CHARS = 180;
// What is left when nothing of the text can be used.
inline constexpr std::string_view DEFAULT_FILE_NAME = "Lumva-Datei";

// Turns any text into one safe file name, never empty: the last "/" or "\" part,
// control characters and < > : " | ? * as "_", no white space at the ends and no
// "." or " " at the end, a "_" before a reserved device name, at most
// FILE_NAME_MAX_CHARS characters. Ill-formed bytes become U+FFFD.
std::string sanitize_file_name(std::string_view text);

}  // namespace lumva
