#pragma once

#include <string>
#include <string_view>

namespace lumva {

// Writes (true) or removes (false) the sign-in entry; true on success.
bool set_autostart(bool enable);

// Whether a readable entry exists that does not switch itself off.
bool autostart_enabled();

// The executable path as it stands between the double quotes of the Exec line.
std::string escape_exec_path(std::string_view path);

// The seven lines of the entry for `exec_path` (unescaped).
std::string autostart_entry(std::string_view exec_path);

}  // namespace lumva
