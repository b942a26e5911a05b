#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "glib/gref.hpp"

namespace shell {

// Raw pixels: 4 bytes per pixel in the order red, green, blue, alpha (straight
// alpha), rows from top to bottom, no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> pixels;
};

// A pixbuf holding its own copy of the pixels; null when the sizes do not match.
glib::GRef<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

}  // namespace shell
