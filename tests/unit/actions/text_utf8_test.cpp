#include "actions/text_utf8.hpp"

#include <gtest/gtest.h>

using namespace lumva;

namespace {

TEST(TextUtf8, LowerCasesFullUnicode) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"ABC xyz", "abc xyz"},
      {"\u00c4RGER", "\u00e4rger"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2"},  // final sigma
      {"\u039f\u0394\u039f\u03a3 1", "\u03bf\u03b4\u03bf\u03c2 1"},
      {"\u03a3\u039f", "\u03c3\u03bf"},  // not final
      {"\u03a3", "\u03c3"},              // alone
      {"\u0391\u03a3", "\u03b1\u03c2"},
      {"\u0391\u00aa\u03a3", "\u03b1\u00aa\u03c2"},  // U+00AA is cased
      {"\u0391.\u03a3", "\u03b1.\u03c2"},            // '.' is case-ignorable
      {"\u0391\u03a3\u00aa", "\u03b1\u03c3\u00aa"},  // cased after it
      {"\u01c5", "\u01c6"},                          // title case
      {"\u2160", "\u2170"},                          // Roman numeral
      {"\u24b6\u24cf", "\u24d0\u24e9"},              // circled letters
      {"STRASSE", "strasse"},
      {"\xff"
       "A",
       "\uFFFD"
       "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(lower_full(c.in), c.out) << c.in;
}

// A NUL is a character like any other: the clipboard preview and the 8000-character
// cut count past it.
TEST(TextUtf8, CountsAndCutsPastANul) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::size_t count;
    std::size_t first;
    std::string head;
  } cases[] = {
      {"ab\0cd"s, 5, 4, "ab\0c"s},
      {"\0\0\0"s, 3, 2, "\0\0"s},
      {"\u00e4\0\u20ac\U0001F600"s, 4, 3, "\u00e4\0\u20ac"s},
      {"\u00e4\0\u20ac"s, 3, 3, "\u00e4\0\u20ac"s},
      {"abc", 3, 0, ""},
      {"", 0, 5, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(char_count(c.text), c.count);
    EXPECT_EQ(first_chars(c.text, c.first), c.head);
  }
}

}  // namespace
