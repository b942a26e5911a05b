#include "shell/rgba_image.hpp"

namespace shell {

glib::GRef<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  auto row = static_cast<std::size_t>(image.width) * 4;
  if (image.pixels.size() != row * static_cast<std::size_t>(image.height)) return {};
  // GdkPixbuf keeps straight alpha too, so the bytes go in unchanged.
  glib::GRef<GBytes> bytes = glib::adopt_gref(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return glib::adopt_gref(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                                    static_cast<int>(row)));
}

}  // namespace shell
