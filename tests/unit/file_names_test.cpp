#include "actions/file_names.hpp"

#include <gtest/gtest.h>

using namespace lumva;

namespace {

TEST(SanitizeFileNameTest, TurnsAnyTextIntoOneSafeName) {
  const struct {
    std::string text, name;
  } cases[] = {
      {"a/b.txt", "b.txt"},
      {"a\\b", "b"},
      {"../x.pdf", "x.pdf"},
      {"a<b>.txt", "a_b_.txt"},
      {"q:\"|?*", "q_____"},
      {"tab\there\n", "tab_here_"},  // control characters become "_" before trimming
      {"con.txt", "_con.txt"},
      {"LPT1", "_LPT1"},
      {"Com9.tar.gz", "_Com9.tar.gz"},
      {"COM10", "COM10"},
      {"console", "console"},
      {"report . .", "report"},
      {" \u3000Bericht.pdf\u00a0", "Bericht.pdf"},
      {"..", "Lumva-Datei"},
      {"", "Lumva-Datei"},
      {"   ", "Lumva-Datei"},
      {"folder/", "Lumva-Datei"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.text), c.name) << c.text;
}

TEST(SanitizeFileNameTest, CutsAtOneHundredEightyCharactersNotBytes) {
  EXPECT_EQ(sanitize_file_name(std::string(200, 'a')), std::string(180, 'a'));
  std::string umlauts;
  for (int i = 0; i < 181; ++i) umlauts += "\xc3\xa4";
  EXPECT_EQ(sanitize_file_name(umlauts), umlauts.substr(0, 360));
}

}  // namespace
