#include "app/assets.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string source_dir() {
  const char* dir = std::getenv("LUMVA_SOURCE_DIR");
  return dir ? dir : "";
}

std::optional<std::string> read_source_file(const std::string& relative) {
  std::ifstream in(source_dir() + "/" + relative, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Decodes one complete stream; trailing bytes or a cut stream count as failure.
std::optional<std::string> brotli_decode(std::span<const unsigned char> input) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string output;
  const uint8_t* next_in = input.data();
  size_t available_in = input.size();
  BrotliDecoderResult result;
  do {
    uint8_t buffer[4096];
    uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    output.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  const bool complete = result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!complete) return std::nullopt;
  return output;
}

// A second, independent decoder (libpng's simplified API) for the build tool's output.
std::optional<std::vector<unsigned char>> decode_png_rgba(const std::string& path, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  width = image.width;
  height = image.height;
  return pixels;
}

TEST(EmbeddedAssets, TableHoldsBothPagesInOrder) {
  ASSERT_EQ(lumva::EMBEDDED_ASSETS.size(), 2u);
  EXPECT_EQ(lumva::EMBEDDED_ASSETS[0].path, "/permissions.html");
  EXPECT_EQ(lumva::EMBEDDED_ASSETS[1].path, "/index.html");
}

TEST(EmbeddedAssets, EachPageDecompressesToTheFileBytes) {
  for (const auto& asset : lumva::EMBEDDED_ASSETS) {
    SCOPED_TRACE(std::string(asset.path));
    auto file = read_source_file("dist" + std::string(asset.path));
    ASSERT_TRUE(file) << "LUMVA_SOURCE_DIR must name the source folder";
    ASSERT_FALSE(asset.compressed.empty());
    EXPECT_LT(asset.compressed.size(), file->size());
    auto page = brotli_decode(asset.compressed);
    ASSERT_TRUE(page) << "not one complete Brotli stream";
    EXPECT_EQ(asset.size, file->size());
    EXPECT_EQ(page->size(), asset.size);
    EXPECT_TRUE(*page == *file) << "embedded page differs from the file";
  }
}

TEST(EmbeddedAssets, CutStreamIsNotAPage) {
  // Guards the decoder helper above: a truncated stream must not pass as a page.
  const auto& asset = lumva::EMBEDDED_ASSETS[0];
  EXPECT_FALSE(brotli_decode(asset.compressed.first(asset.compressed.size() - 1)));
}

TEST(EmbeddedAssets, PagesAreSelfContained) {
  // Both pages are served from memory without network or files beside the program.
  for (const auto& asset : lumva::EMBEDDED_ASSETS) {
    SCOPED_TRACE(std::string(asset.path));
    auto page = brotli_decode(asset.compressed);
    ASSERT_TRUE(page);
    for (const char* reference : {"src=", "href=", "@import", "url("}) {
      EXPECT_EQ(page->find(reference), std::string::npos) << reference;
    }
  }
}

TEST(DefaultWindowIcon, MatchesTheDecodedPng) {
  unsigned width = 0, height = 0;
  auto pixels = decode_png_rgba(source_dir() + "/icons/32x32.png", width, height);
  ASSERT_TRUE(pixels) << "LUMVA_SOURCE_DIR must name the source folder";
  ASSERT_EQ(width, 32u);
  ASSERT_EQ(height, 32u);
  ASSERT_EQ(lumva::DEFAULT_WINDOW_ICON_RGBA.size(), 4096u);
  ASSERT_EQ(pixels->size(), 4096u);
  EXPECT_TRUE(std::ranges::equal(*pixels, lumva::DEFAULT_WINDOW_ICON_RGBA));
}

TEST(DefaultWindowIcon, HasStraightAlphaAndTransparentCorners) {
  const auto& icon = lumva::DEFAULT_WINDOW_ICON_RGBA;
  auto alpha_at = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  // The mark is a rounded tile: corners clear, centre opaque.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha_at(x, y), 0);
  EXPECT_EQ(alpha_at(16, 16), 255);
  // Premultiplied data never has a colour channel above its alpha; straight
  // alpha keeps the bright tile's colour on its faint edge pixels.
  bool colour_above_alpha = false;
  for (int i = 0; i < 32 * 32; ++i) {
    const unsigned char* p = &icon[i * 4];
    if (p[3] > 0 && p[3] < 128 && std::max({p[0], p[1], p[2]}) > p[3]) colour_above_alpha = true;
  }
  EXPECT_TRUE(colour_above_alpha);
}

}  // namespace
