#pragma once

#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// Carries out "trash_file": moves a file or folder of a place to the trash.
ActionResult action_trash_file(const ActionJob& job, const Json& args);

}  // namespace lumva
