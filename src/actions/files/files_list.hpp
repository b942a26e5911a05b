#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// At most this many entries go back; `total` tells how many there were.
inline constexpr std::size_t LIST_MAX_ENTRIES = 200;

// Carries out "list_folder": the visible entries of one folder inside a place,
// folders first, then by lower-cased name.
ActionResult action_list_folder(const ActionJob& job, const Json& args);

}  // namespace lumva
