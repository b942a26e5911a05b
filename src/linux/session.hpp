// What kind of session and desktop the program runs in. Read afresh on every call,
// so a changed environment counts at once.
#pragma once

#include <string>
#include <vector>

namespace desktop {

bool is_wayland();
// The names in XDG_CURRENT_DESKTOP, trimmed and lower-cased, empty ones dropped.
std::vector<std::string> desktop_names();
bool is_kde();
// Running from an application image (APPDIR or APPIMAGE present, even empty).
bool is_appimage();

}  // namespace desktop
