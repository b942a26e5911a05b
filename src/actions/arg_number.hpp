#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

// The value under `key` when `args` is an object holding a non-negative whole number
// there, however it is written (7, 7.0, 7e0); one beyond 2^64 - 1 gives that most, so
// the caller's cap applies. None for a missing key, a negative or fractional number,
// or another type (a number written as text included). Callers apply their own
// default and cap.
std::optional<std::uint64_t> arg_whole_number(const Json& args, std::string_view key);

}  // namespace lumva
