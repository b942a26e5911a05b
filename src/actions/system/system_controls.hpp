#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/action_job.hpp"

namespace lumva {

// Carries out "system": lock the PC, change or mute the volume, switch between
// dark and light mode, or control the media player.
ActionResult action_system(const ActionJob& job, const Json& args);

}  // namespace lumva
