#pragma once

#include <string>
#include <string_view>

namespace lumva {

// Text as UTF-8: every maximal ill-formed byte sequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at either end. Ill-formed bytes are never
// white space, so they stay.
std::string_view trim_unicode(std::string_view text);

// Full Unicode lower-casing, independent of the locale: the one-to-many mapping
// of U+0130 and the final sigma are applied, language-specific rules are not.
// Ill-formed bytes are replaced first.
std::string lower_full(std::string_view text);

}  // namespace lumva
