#pragma once

#include <array>

#include "shell/embedded_asset.hpp"

namespace lumva {

// The two local pages, Brotli-compressed at build time, looked up by path:
// "/permissions.html" first, then "/index.html".
extern const std::array<shell::EmbeddedAsset, 2> EMBEDDED_ASSETS;

// icons/32x32.png decoded at build time: 32 x 32 pixels, RGBA with straight
// (not premultiplied) alpha, rows from top to bottom.
extern const std::array<unsigned char, 4096> DEFAULT_WINDOW_ICON_RGBA;

}  // namespace lumva
