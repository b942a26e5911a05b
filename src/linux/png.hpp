#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace desktop {

// RGB pixels (three bytes a pixel, rows top to bottom, no padding) as a PNG file in
// memory: 8-bit truecolour, not interlaced. None when libpng reports an error.
std::optional<std::vector<std::uint8_t>> encode_png(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                    std::uint32_t height);

}  // namespace desktop
