#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// A picture larger than this is refused rather than uploaded.
inline constexpr std::size_t SCREENSHOT_MAX_BYTES = 52'428'800;

// Takes a picture of the whole screen (X11 first unless under Wayland, else the
// portal) and uploads it as "screenshot.png".
ActionResult action_screenshot(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
