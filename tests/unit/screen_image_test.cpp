#include <gtest/gtest.h>
#include <png.h>

#include "linux/png.hpp"
#include "linux/x11.hpp"

namespace {

TEST(ScreenImage, BothImageByteOrdersGiveTheSameRgb) {
  // The pixel value 0x00AABBCC (red in bits 16 to 23) as each byte order stores it.
  const std::uint8_t msb_first[] = {0x00, 0xAA, 0xBB, 0xCC, 0x00, 0x01, 0x02, 0x03};
  const std::uint8_t lsb_first[] = {0xCC, 0xBB, 0xAA, 0x00, 0x03, 0x02, 0x01, 0x00};
  std::vector<std::uint8_t> from_msb, from_lsb;
  desktop::convert_pixels_to_rgb(msb_first, 2, true, from_msb);
  desktop::convert_pixels_to_rgb(lsb_first, 2, false, from_lsb);
  const std::vector<std::uint8_t> expected = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
  EXPECT_EQ(from_msb, expected);
  EXPECT_EQ(from_lsb, expected);
}

TEST(ScreenImage, PngIsEightBitTruecolourAndDecodesToTheSamePixels) {
  const std::uint32_t width = 3, height = 2;
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto png = desktop::encode_png(rgb, width, height);
  ASSERT_TRUE(png);
  ASSERT_GT(png->size(), 33u);
  EXPECT_EQ(std::string(png->begin() + 12, png->begin() + 16), "IHDR");
  EXPECT_EQ((*png)[24], 8);  // bit depth
  EXPECT_EQ((*png)[25], 2);  // colour type: truecolour RGB
  EXPECT_EQ((*png)[28], 0);  // not interlaced

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size()));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  EXPECT_EQ(decoded, rgb);

  EXPECT_FALSE(desktop::encode_png(rgb, 3, 3));  // fewer pixels than the size claims
  EXPECT_FALSE(desktop::encode_png({}, 0, 0));
}

}  // namespace
