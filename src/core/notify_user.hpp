#pragma once

#include <string_view>

namespace lumva {

// A desktop notification from the program, under its name and icon; every failure
// is swallowed. Blocks for at most 3 s.
void notify_user(std::string_view body);

}  // namespace lumva
