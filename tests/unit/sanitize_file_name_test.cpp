#include "actions/sanitize_file_name.hpp"

#include <gtest/gtest.h>

using namespace lumva;

namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SanitizeFileName, CasesFromTheRules) {
  const struct {
    std::string text;
    std::string name;
  } cases[] = {
      {"a/b.txt", "b.txt"},
      {"a\\b", "b"},
      {"a<b>.txt", "a_b_.txt"},
      {"x:y\"z|w?v*u", "x_y_z_w_v_u"},
      {"tab\there\x01", "tab_here_"},
      {"con.txt", "_con.txt"},
      {"LPT1", "_LPT1"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"COM10", "COM10"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"report . .", "report"},
      {"  padded  ", "padded"},
      {"..", "Lumva-Datei"},
      {"", "Lumva-Datei"},
      {"   ", "Lumva-Datei"},
      {"folder/", "Lumva-Datei"},
      {"\xc3\xa4rger.txt", "\xc3\xa4rger.txt"},
      {".profile", ".profile"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.text), c.name) << c.text;
}

TEST(SanitizeFileName, EveryReservedDeviceNameInAnyCase) {
  for (const std::string stem : {"CON", "PRN", "AUX", "NUL"}) EXPECT_EQ(sanitize_file_name(stem), "_" + stem);
  for (const std::string base : {"com", "Lpt"})
    for (char digit = '1'; digit <= '9'; ++digit) {
      const std::string name = base + digit + ".txt";
      EXPECT_EQ(sanitize_file_name(name), "_" + name);
    }
  for (const std::string near : {"COM0", "LPT", "CO", "AUXX", "NUL_", "xCON"}) EXPECT_EQ(sanitize_file_name(near), near);
}

TEST(SanitizeFileName, CutsAtOneHundredEightyCharactersNotBytes) {
  EXPECT_EQ(sanitize_file_name(repeated("a", 200)), repeated("a", 180));
  const std::string umlauts = repeated("\xc3\xa4", 180);  // 360 bytes, 180 characters
  EXPECT_EQ(sanitize_file_name(umlauts), umlauts);
  EXPECT_EQ(sanitize_file_name(umlauts + "b"), umlauts);
}

TEST(SanitizeFileName, IllFormedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(sanitize_file_name("a\xff.txt"), "a\xef\xbf\xbd.txt");
}

TEST(SanitizeFileName, TurnsAnyTextIntoOneSafeName) {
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

}  // namespace
