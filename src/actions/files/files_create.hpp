#pragma once

#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// Carries out "create_folder": a new folder inside a place, with any missing parents.
ActionResult action_create_folder(const ActionJob& job, const Json& args);

}  // namespace lumva
