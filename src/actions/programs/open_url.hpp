#pragma once

#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// Carries out "open_url": opens an http or https page in the default browser.
ActionResult action_open_url(const ActionJob& job, const Json& args);

}  // namespace lumva
