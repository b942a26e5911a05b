#include "service/percent_encode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumva;

namespace {

TEST(PercentEncode, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"ABCXYZabcxyz0189-_.~", "ABCXYZabcxyz0189-_.~"},
      {"a b", "a%20b"},
      {"line\nbreak", "line%0Abreak"},
      {"\t", "%09"},
      {std::string("\0", 1), "%00"},
      {"ü", "%C3%BC"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"%", "%25"},
      {"Bericht März 2024.pdf", "Bericht%20M%C3%A4rz%202024.pdf"},
      {"?id=1&x=+", "%3Fid%3D1%26x%3D%2B"},
      {"\x7f\x80\xff", "%7F%80%FF"},
  };
  for (const auto& [text, encoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(percent_encode(text), encoded);
  }
}

TEST(PercentEncode, EveryByteComesOutAsPlainAscii) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string encoded = percent_encode(all);
  // 66 kept bytes, 190 written as three characters.
  EXPECT_EQ(encoded.size(), 66u + 190u * 3u);
  for (const char c : encoded) {
    EXPECT_TRUE(c > 0x20 && c < 0x7f) << static_cast<int>(c);
  }
}

}  // namespace
