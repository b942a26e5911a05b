#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumva {

// Executables, scripts, installers and launchers as Linux knows them, lower case.
extern const std::array<std::string_view, 46> BLOCKED_EXTENSIONS_UNIX;
// The same for Windows; a file copied over from there is just as dangerous.
extern const std::array<std::string_view, 53> BLOCKED_EXTENSIONS_WINDOWS;

// The text after the last "." of the last component, fully lower-cased; empty when
// there is none or the only "." starts the name (".bashrc").
std::string file_extension(const std::filesystem::path& path);

// True when the extension stands in either list.
bool is_blocked_extension(std::string_view lowered_extension);

// True for a file that may never be opened or printed: a blocked extension, an ELF
// binary or a script with an interpreter line. A file that cannot be read is judged
// by its name alone.
bool is_blocked_type(const std::filesystem::path& path);

}  // namespace lumva
