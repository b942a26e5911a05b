#include "actions/normalize_name.hpp"

#include <glib.h>

#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace lumva {

std::string normalize_name(std::string_view text) {
  const std::string valid = desktop::decode_utf8_lossy(text);
  std::string out;
  for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    const GUnicodeType type = g_unichar_type(c);
    const bool numeric =
        type == G_UNICODE_DECIMAL_NUMBER || type == G_UNICODE_LETTER_NUMBER || type == G_UNICODE_OTHER_NUMBER;
    if (!g_unichar_isalpha(c) && !numeric) continue;
    const glib::GUnique<char> lower(g_utf8_strdown(p, g_utf8_next_char(p) - p));
    out += lower.get();
  }
  return out;
}

}  // namespace lumva
