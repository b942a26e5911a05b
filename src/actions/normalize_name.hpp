#pragma once

#include <string>
#include <string_view>

namespace lumva {

// The form in which loosely written program and window names are compared: Unicode
// lower case, keeping only alphabetic characters and numbers, so blanks, punctuation,
// dashes and symbols all go. "LibreOffice Writer" and "libreoffice-writer" meet.
std::string normalize_name(std::string_view text);

}  // namespace lumva
