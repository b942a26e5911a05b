#pragma once

#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// Carries out "rename": a file or folder of a place gets a new name in the same folder.
ActionResult action_rename(const ActionJob& job, const Json& args);

}  // namespace lumva
