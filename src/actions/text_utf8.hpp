#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumva {

// Full Unicode lower-casing, independent of the locale: the one-to-many mapping
// of U+0130 and the final sigma are applied, language-specific rules are not.
// Ill-formed bytes are replaced first.
std::string lower_full(std::string_view text);

// The number of characters (Unicode scalar values) of well-formed UTF-8, NULs
// included.
std::size_t char_count(std::string_view text);

// The first `count` characters of well-formed UTF-8, NULs included.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace lumva
