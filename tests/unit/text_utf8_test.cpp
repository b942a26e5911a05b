#include "actions/text_utf8.hpp"

#include <gtest/gtest.h>

using namespace lumva;

namespace {

TEST(TextUtf8, LossyReplacesEachMaximalBadSequenceOnce) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\u00e9"},
      {"\xff", "\uFFFD"},
      {"a\xe2\x82z", "a\uFFFDz"},             // a cut three-byte sequence is one fault
      {"\xf0\x9f\x98", "\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is three faults
      {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out) << c.in;
}

TEST(TextUtf8, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  abc  ", "abc"},
      {"\t\n\v\f\r abc \u00a0\u2003\u3000\u2028", "abc"},
      {"\u200b abc", "\u200b abc"},  // zero width space is no white space
      {"\x1f" "abc", "\x1f" "abc"},
      {"a b", "a b"},
      {"   ", ""},
      {"\xff ", "\xff"},
      {" \xe2\x80", "\xe2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
}

TEST(TextUtf8, LowerCasesFullUnicode) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ABC xyz", "abc xyz"},
      {"\u00c4RGER", "\u00e4rger"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},           // final sigma
      {"\u039f\u0394\u039f\u03a3 1", "\u03bf\u03b4\u03bf\u03c2 1"},
      {"\u03a3\u039f", "\u03c3\u03bf"},                                   // not final
      {"\u03a3", "\u03c3"},                                               // alone
      {"\u01c5", "\u01c6"},                                               // title case
      {"\u2160", "\u2170"},                                               // Roman numeral
      {"\u24b6\u24cf", "\u24d0\u24e9"},                                   // circled letters
      {"STRASSE", "strasse"},
      {"\xff" "A", "\uFFFD" "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_full(c.in), c.out) << c.in;
}

}  // namespace
