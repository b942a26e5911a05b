#include "actions/normalize_name.hpp"

#include <glib.h>
#include <unicode/uchar.h>

#include "actions/text_utf8.hpp"

namespace lumva {
namespace {

// ICU knows the full Alphabetic property (letters, letter numbers and the marks that
// behave as letters), which GLib's letter categories do not cover.
bool is_kept(gunichar c) {
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string normalize_name(std::string_view text) {
  // lower_full gives well-formed UTF-8 whatever it was handed.
  const std::string lower = lower_full(text);
  std::string out;
  out.reserve(lower.size());
  for (const char *at = lower.data(), *end = at + lower.size(); at < end;) {
    const char* next = g_utf8_next_char(at);
    if (is_kept(g_utf8_get_char(at))) out.append(at, next);
    at = next;
  }
  return out;
}

}  // namespace lumva
