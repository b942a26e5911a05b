#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// Outside programs are looked up here only, never through PATH.
inline constexpr std::array<std::string_view, 5> PROGRAM_DIRS = {"/usr/bin", "/bin", "/usr/sbin", "/sbin",
                                                                 "/usr/local/bin"};

// The folders searched for outside programs, in order. The shipped program uses the
// fixed list only; test builds may replace it with folders of fake programs. Defined in
// src/config/shipped.cpp or src/config/testhost.cpp.
std::vector<std::string> program_dirs();

}  // namespace desktop
