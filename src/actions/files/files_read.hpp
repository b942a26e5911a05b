#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// The largest file "read_file" sends, 40 MiB; the whole file is held in memory once.
inline constexpr std::uint64_t READ_MAX_BYTES = 40ull * 1024 * 1024;

// Carries out "read_file": sends one file of a place to the service for the
// assistant to read. The data holds the file's size.
ActionResult action_read_file(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
