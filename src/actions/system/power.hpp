#pragma once

#include <nlohmann/json_fwd.hpp>

#include "core/action_job.hpp"

namespace lumva {

// Carries out "power" through logind: shut down or restart after a delay, sleep
// now, or cancel a planned shutdown or restart.
ActionResult action_power(const ActionJob& job, const Json& args);

}  // namespace lumva
