#pragma once

#include <string>
#include <string_view>

namespace lumva {

// Whether user texts are German: the first of LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG that is set, valid UTF-8 and not blank decides; German when it begins
// with "de" in any case. Decided anew at every call.
bool is_german();

// The German or the English text, as `is_german` picks.
std::string tr(std::string_view de, std::string_view en);

}  // namespace lumva
