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
  for (const std::string near : {"COM0", "LPT", "CO", "AUXX", "NUL_", "xCON"})
    EXPECT_EQ(sanitize_file_name(near), near);
}

// A name on disk takes 255 bytes, and " (4194304)" and ".lumva-part" may still be
// appended to it, so 234 bytes are kept, and at most 180 characters.
TEST(SanitizeFileName, CutsToOneHundredEightyCharactersAndTheBytesADiskTakes) {
  const std::string ae = "\xc3\xa4", euro = "\xe2\x82\xac", face = "\xf0\x9f\x98\x80", wide_blank = "\xe3\x80\x80";
  const struct {
    const char* label;
    std::string text, name;
  } cases[] = {
      {"characters first", repeated("a", 200), repeated("a", 180)},
      {"exactly the bytes", repeated(ae, 117), repeated(ae, 117)},
      {"one character more", repeated(ae, 118), repeated(ae, 117)},
      {"two-byte letters", repeated(ae, 180), repeated(ae, 117)},
      {"three-byte letters", repeated(euro, 100), repeated(euro, 78)},
      {"four-byte letters", repeated(face, 70), repeated(face, 58)},
      {"the extension stays", repeated(ae, 150) + ".pdf", repeated(ae, 115) + ".pdf"},
      {"only the last extension", repeated(ae, 130) + ".tar.gz", repeated(ae, 115) + ".gz"},
      {"an extension too long to keep", "a." + repeated(ae, 150), "a." + repeated(ae, 116)},
      {"no blank left at the cut", repeated(ae, 116) + " " + repeated(ae, 50), repeated(ae, 116)},
      {"no blank left at the character cut", repeated("a", 179) + " b", repeated("a", 179)},
      {"a device name left at the cut", "CON" + repeated(wide_blank, 100) + "x", "_CON"},
      {"nothing but dots left", repeated(".", 180) + "x", "Lumva-Datei"},
      {"a leading dot stays for the caller to refuse", "." + repeated(ae, 200), "." + repeated(ae, 116)},
  };
  for (const auto& c : cases) {
    const std::string name = sanitize_file_name(c.text);
    EXPECT_EQ(name, c.name) << c.label;
    EXPECT_LE(name.size() + std::string_view(" (4194304).lumva-part").size(), 255u) << c.label;
  }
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
      {"a\xff"
       "b",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.text), c.name) << c.text;
}

}  // namespace
