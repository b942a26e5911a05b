#include "shell/visible_text.hpp"

#include <glib.h>

#include <cstdint>
#include <cstdio>

namespace shell {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Unicode's Bidi_Control characters.
bool is_direction_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_char(std::string& out, char32_t c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
}

void append_code_mark(std::string& out, char32_t c) {
  char mark[16];
  const int length = std::snprintf(mark, sizeof mark, "<U+%04X>", static_cast<unsigned>(c));
  out.append(mark, static_cast<std::size_t>(length));
}

bool is_control(char32_t c) { return (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F); }

void append_visible(std::string& out, char32_t c) {
  if (is_control(c) || is_direction_control(c)) {
    append_code_mark(out, c);
  } else {
    append_char(out, c);
  }
}

}  // namespace

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const auto lead = static_cast<std::uint8_t>(*at);
    if (lead < 0x80) {
      append_visible(out, lead);
      ++at;
      continue;
    }
    // GLib reads a NUL inside a sequence as its end; the lead byte is not NUL here.
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      append_char(out, REPLACEMENT);
      ++at;
      continue;
    }
    append_visible(out, c);
    at = g_utf8_next_char(at);
  }
  return out;
}

}  // namespace shell
