#pragma once

#include <string>
#include <string_view>

namespace lumva {

// Lower-cased, letters and digits only: how loose names of programs and windows compare.
std::string normalize_name(std::string_view text);

}  // namespace lumva
