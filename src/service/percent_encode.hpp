#pragma once

#include <string>
#include <string_view>

namespace lumva {

// Encodes every byte except A-Z, a-z, 0-9, '-', '_', '.' and '~' as %XX (upper-case
// hex). The result is plain ASCII, safe as a query value and as a header value.
std::string percent_encode(std::string_view text);

}  // namespace lumva
