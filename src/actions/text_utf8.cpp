#include "actions/text_utf8.hpp"

#include <glib.h>

#include <vector>

#include "linux/utf8.hpp"

namespace lumva {
namespace {

void append_utf8(std::string& out, char32_t c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

// `text` must be well-formed.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (const char* at = text.data(), *end = at + text.size(); at < end; at = g_utf8_next_char(at))
    out.push_back(g_utf8_get_char(at));
  return out;
}

bool is_case_ignorable(char32_t c) {
  switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x005E: case 0x0060: case 0x00A8:
    case 0x00AD: case 0x00AF: case 0x00B4: case 0x00B7: case 0x00B8: case 0x0387:
    case 0x055F: case 0x05F4: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
    case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      break;
  }
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// GLib maps only letters; these letter-like numbers and symbols have case too.
bool is_cased_symbol(char32_t c) { return (c >= 0x2160 && c <= 0x217F) || (c >= 0x24B6 && c <= 0x24E9); }

char32_t lower_simple(char32_t c) {
  if (c >= 0x2160 && c <= 0x216F) return c + 0x10;
  if (c >= 0x24B6 && c <= 0x24CF) return c + 26;
  return static_cast<char32_t>(g_unichar_tolower(c));
}

bool is_cased(char32_t c) {
  return is_cased_symbol(c) || g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c) ||
         g_unichar_tolower(c) != c || g_unichar_toupper(c) != c;
}

// A capital sigma at `i` is final when a cased letter precedes it and none
// follows it, case-ignorable characters skipped on both sides.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t i) {
  bool cased_before = false;
  for (std::size_t k = i; k-- > 0;) {
    if (is_case_ignorable(text[k])) continue;
    cased_before = is_cased(text[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    if (is_case_ignorable(text[k])) continue;
    return !is_cased(text[k]);
  }
  return true;
}

bool is_lead_byte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }

}  // namespace

std::string lower_full(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (!ascii && !desktop::is_valid_utf8(text)) return lower_full(desktop::decode_utf8_lossy(text));
  std::string out;
  out.reserve(text.size());
  if (ascii) {
    for (const char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    return out;
  }
  const std::vector<char32_t> points = code_points(text);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == 0x0130) {
      append_utf8(out, U'i');
      append_utf8(out, 0x0307);
    } else if (c == 0x03A3) {
      append_utf8(out, is_final_sigma(points, i) ? 0x03C2 : 0x03C3);
    } else {
      append_utf8(out, lower_simple(c));
    }
  }
  return out;
}

// Counted by lead bytes rather than with GLib, whose counting stops at a NUL.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (const char ch : text) count += is_lead_byte(ch);
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_lead_byte(text[at])) continue;
    if (seen == count) return text.substr(0, at);
    ++seen;
  }
  return text;
}

}  // namespace lumva
