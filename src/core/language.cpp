#include "core/language.hpp"

#include <cstdlib>

#include "linux/utf8.hpp"

namespace lumva {
namespace {

constexpr const char* LANGUAGE_VARIABLES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_german() {
  for (const char* name : LANGUAGE_VARIABLES) {
    const char* raw = std::getenv(name);
    if (!raw) continue;
    std::string_view value(raw);
    if (!desktop::is_valid_utf8(value)) continue;
    value = desktop::trim_white_space(value);
    if (value.empty()) continue;
    // No other code point lower-cases to "d" or "e", so ASCII folding of the
    // first two bytes decides exactly as full lower-casing would.
    return value.size() >= 2 && ascii_lower(value[0]) == 'd' && ascii_lower(value[1]) == 'e';
  }
  return false;
}

std::string tr(std::string_view de, std::string_view en) { return std::string(is_german() ? de : en); }

}  // namespace lumva
