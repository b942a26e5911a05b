#include "linux/png.hpp"

#include <png.h>

#include <csetjmp>

namespace desktop {
namespace {

// Screens are mostly flat areas and text: a fast level with the Sub and Up filters
// keeps the file small without costing more time than the screenshot tools take.
constexpr int PNG_COMPRESSION_LEVEL = 3;
constexpr int PNG_ROW_FILTERS = PNG_FILTER_SUB | PNG_FILTER_UP;

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// Kept free of objects with destructors: libpng reports errors by longjmp.
bool write_png(png_structp png, png_infop info, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, PNG_COMPRESSION_LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ROW_FILTERS);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (std::uint32_t row = 0; row < height; ++row) png_write_row(png, const_cast<png_bytep>(rgb + row * stride));
  png_write_end(png, info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_png(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                    std::uint32_t height) {
  if (width == 0 || height == 0 || rgb.size() / 3 / width < height) return std::nullopt;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  const bool written = info && write_png(png, info, rgb.data(), width, height, &out);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!written) return std::nullopt;
  return out;
}

}  // namespace desktop
