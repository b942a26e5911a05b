#pragma once

#include <string>
#include <vector>

namespace desktop {

// The folders searched for outside programs, in order. The shipped program uses the
// fixed list only; test builds may prepend folders of fake programs. Defined in
// src/config/shipped.cpp or src/config/testhost.cpp.
std::vector<std::string> program_dirs();

}  // namespace desktop
