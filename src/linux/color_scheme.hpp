// The desktop's light or dark colour scheme: set through Plasma's tool on KDE and
// GNOME's settings key elsewhere, read back through the Settings portal.
#pragma once

#include <chrono>
#include <optional>

namespace desktop {

// How long set_color_scheme waits for the portal to report the new scheme.
inline constexpr std::chrono::milliseconds COLOR_SCHEME_CONFIRM_WAIT{1000};
inline constexpr std::chrono::milliseconds COLOR_SCHEME_POLL{50};

enum class ColorScheme { Light, Dark };

// Switches to dark or light; true once the portal reports it, or at once when
// there is no portal to ask.
bool set_color_scheme(ColorScheme scheme);

// The portal's colour-scheme preference: true for "prefer dark"; none when it
// cannot be read.
std::optional<bool> read_dark_mode();

}  // namespace desktop
