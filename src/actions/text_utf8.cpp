#include "actions/text_utf8.hpp"

#include <glib.h>

#include <optional>
#include <vector>

namespace lumva {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
  char32_t code;   // REPLACEMENT for an ill-formed sequence
  std::size_t length;
  bool valid;
};

// Decodes one code point at `i`; an ill-formed sequence covers its maximal
// subpart, so it is replaced by exactly one U+FFFD.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  char32_t code = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {REPLACEMENT, 1, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {REPLACEMENT, k, false};
    const unsigned char b = byte(i + k);
    if (b < lo || b > hi) return {REPLACEMENT, k, false};
    lo = 0x80;
    hi = 0xBF;
    code = (code << 6) | (b & 0x3F);
  }
  return {code, k, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_at(text, i);
    out.push_back(d.code);
    i += d.length;
  }
  return out;
}

// The code point whose encoding ends at `end` (exclusive), when well-formed.
std::optional<Decoded> decode_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto b = static_cast<unsigned char>(s[end - len]);
    if ((b & 0xC0) == 0x80) continue;
    const Decoded d = decode_at(s, end - len);
    if (d.valid && d.length == len) return d;
    return std::nullopt;
  }
  return std::nullopt;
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

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of well-formed text are copied as they stand.
    std::size_t start = i;
    Decoded d{};
    while (i < bytes.size() && (d = decode_at(bytes, i)).valid) i += d.length;
    out.append(bytes.substr(start, i - start));
    if (i < bytes.size()) {
      append_utf8(out, REPLACEMENT);
      i += d.length;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode_at(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decode_at(text, begin);
    if (!d.valid || !is_unicode_white_space(d.code)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto d = decode_before(text, end);
    if (!d || !is_unicode_white_space(d->code)) break;
    end -= d->length;
  }
  return text.substr(begin, end - begin);
}

std::string lower_full(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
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

}  // namespace lumva
