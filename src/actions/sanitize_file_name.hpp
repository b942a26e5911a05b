#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumva {

// Longest name kept, in Unicode scalar values.
inline constexpr std::size_t FILE_NAME_MAX_CHARS = 180;
// Longest name kept, in bytes of UTF-8: what a Linux file system takes in one name
// (255) less the most the program appends to a name it writes: a free-name number
// (" (9999)", or the process id when every number is taken) and, while a download
// arrives, ".lumva-part".
inline constexpr std::size_t FILE_NAME_MAX_BYTES = 234;
// What is left when nothing of the text is usable.
inline constexpr std::string_view DEFAULT_FILE_NAME = "Lumva-Datei";

// Turns any text into one safe file name that is never empty: the part after the
// last separator, forbidden characters as "_", no blank or dot at the end, reserved
// device names prefixed with "_", at most FILE_NAME_MAX_CHARS characters and
// FILE_NAME_MAX_BYTES bytes (a cut for the bytes keeps the extension). A name that
// begins with "." keeps its dot: callers refuse hidden names.
std::string sanitize_file_name(std::string_view text);

}  // namespace lumva
