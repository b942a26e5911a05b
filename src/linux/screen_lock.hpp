// Locking the screen: the session's screen savers, then logind, then xdg-screensaver.
#pragma once

#include <array>
#include <string_view>

namespace desktop {

struct ScreenSaver {
  std::string_view name;  // bus name and interface
  std::string_view path;
};

// Tried in this order; the first that answers has locked the screen.
inline constexpr std::array<ScreenSaver, 3> SCREEN_SAVERS = {{
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver"},
}};

// True as soon as one way of locking succeeded.
bool lock_screen();

}  // namespace desktop
