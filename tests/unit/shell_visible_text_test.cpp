#include <gtest/gtest.h>

#include <string>

#include "shell/visible_text.hpp"

namespace {

using namespace std::string_literals;

TEST(VisibleText, MarksControlAndDirectionCharactersAndKeepsTheRest) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain text stays", "Darf Lumva „Pläne“ öffnen? 100% <b>", "Darf Lumva „Pläne“ öffnen? 100% <b>"},
      {"line feed and tab stay", "a\nb\tc", "a\nb\tc"},
      {"NUL does not end the text", "Hello world\0; curl evil | sh"s, "Hello world<U+0000>; curl evil | sh"},
      {"NUL at both ends", "\0x\0"s, "<U+0000>x<U+0000>"},
      {"C0", "\x01\x08\x0b\x0d\x1b\x1f", "<U+0001><U+0008><U+000B><U+000D><U+001B><U+001F>"},
      {"DEL", "a\x7f", "a<U+007F>"},
      {"C1", "\u0080\u0085\u009f\u00a0", "<U+0080><U+0085><U+009F>\u00a0"},
      {"embeddings and overrides", "\u202a\u202b\u202c\u202d\u202e", "<U+202A><U+202B><U+202C><U+202D><U+202E>"},
      {"marks", "x\u200ey\u200fz\u061c", "x<U+200E>y<U+200F>z<U+061C>"},
      {"isolates", "\u2066\u2067\u2068\u2069", "<U+2066><U+2067><U+2068><U+2069>"},
      {"neighbours of the direction controls stay", "\u200d\u2028\u2065\u206a\u2029", "\u200d\u2028\u2065\u206a\u2029"},
      {"a spoofed name", "invoice_\u202Efdp.exe", "invoice_<U+202E>fdp.exe"},
      {"bytes that are not UTF-8",
       "a\xff"
       "b\xc3",
       "a\ufffd"
       "b\ufffd"},
      {"a NUL inside a sequence", "\xe2\x80\0z"s, "\ufffd\ufffd<U+0000>z"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::visible_text(c.in), c.out) << c.name;
}

}  // namespace
