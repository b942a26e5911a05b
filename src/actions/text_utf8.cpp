#include "actions/text_utf8.hpp"

#include <unicode/ustring.h>

#include "linux/utf8.hpp"

namespace lumva {
namespace {

// Lower-cases well-formed UTF-8 through UTF-16, the form ICU's case mapping takes.
std::string lower_through_icu(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string wide(text.size(), u'\0');
  int32_t wide_length = 0;
  u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  wide.resize(static_cast<std::size_t>(wide_length));

  // The root locale: full mappings and the final sigma, no language's own rules.
  std::u16string lowered(wide.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), wide.data(),
                                        static_cast<int32_t>(wide.size()), "", &status);
    lowered.resize(static_cast<std::size_t>(length));
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
  }
  if (U_FAILURE(status)) return std::string(text);

  std::string out(lowered.size() * 3, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lowered.data(),
              static_cast<int32_t>(lowered.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

bool is_lead_byte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }

}  // namespace

std::string lower_full(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (!ascii) {
    return desktop::is_valid_utf8(text) ? lower_through_icu(text) : lower_through_icu(desktop::decode_utf8_lossy(text));
  }
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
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
