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
