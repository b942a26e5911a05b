#pragma once

#include <nlohmann/json_fwd.hpp>

#include "service/wire.hpp"

namespace lumva {

// Carries out "open_folder": shows a folder of a place in the file manager.
ActionResult action_open_folder(const ActionJob& job, const Json& args);

// Carries out "open_file": opens a file of a place with its default application;
// executables and scripts are refused.
ActionResult action_open_file(const ActionJob& job, const Json& args);

}  // namespace lumva
