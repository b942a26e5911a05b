#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/app_handle.hpp"

namespace lumva {

// Brings the local permission modes in line with the service's policy `rev`:
// "ask" and "off" at once, "always" only after the user confirms on this PC.
// Each revision is taken over once, confirmed or declined. Blocks through its
// dialog; the poll loop runs it on a detached thread of its own.
void take_over_policy(const AppHandle& app, const std::map<std::string, std::string>& modes, std::uint64_t rev);

}  // namespace lumva
