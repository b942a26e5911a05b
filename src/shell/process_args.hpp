#pragma once

#include <string>
#include <vector>

namespace shell {

// This process's own argument list, program path first (from /proc/self/cmdline);
// empty when it cannot be read.
std::vector<std::string> process_args();

}  // namespace shell
