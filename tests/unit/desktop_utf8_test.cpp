#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/utf8.hpp"

namespace {

TEST(DesktopUtf8, InvalidSequencesBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain \xC3\xA4 \xF0\x9F\x98\x80", "plain \xC3\xA4 \xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"a\xE2\x82z", "a" + R + "z"},  // a cut three-byte sequence is one fault
      {"\xF0\x9F\x98", R},            // cut short: one
      {"\xC0\xAF", R + R},            // overlong: each byte
      {"\xED\xA0\x80", R + R + R},    // surrogate
      {"\xE0\x80x", R + R + "x"},
      {"\xFF\xFEok", R + R + "ok"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::decode_utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(desktop::is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
}

TEST(DesktopUtf8, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  abc  ", "abc"},
      {"\t\n\v\f\r abc \u00a0\u2003\u3000\u2028", "abc"},
      {"\u200b abc", "\u200b abc"},  // zero width space is no white space
      {"\x1f"
       "abc",
       "\x1f"
       "abc"},
      {"a b", "a b"},
      {"   ", ""},
      {"\xff ", "\xff"},
      {" \xe2\x80", "\xe2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::trim_white_space(c.in), c.out) << c.in;
}

}  // namespace
