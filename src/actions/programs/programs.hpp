#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// "list_apps" reports at most this many names.
inline constexpr std::size_t APP_LIST_MAX_NAMES = 500;
// An ambiguous "open_app" names at most this many candidates.
inline constexpr std::size_t APP_MAX_CANDIDATES = 12;
// A program name found inside a longer query must be at least this long, so a short
// name like "Go" is not started by any sentence that happens to contain it.
inline constexpr std::size_t APP_MIN_NAME_IN_QUERY = 4;

// Carries out "list_apps": the sorted names of the programs that are not blocked.
ActionResult action_list_apps(const ActionJob& job);

// Carries out "open_app": starts the one program the loose name in "app" matches.
ActionResult action_open_app(const ActionJob& job, const Json& args);

}  // namespace lumva
