#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

// Carries out "download_from_cloud": fetches one cloud file into a folder of a
// place under a free name. The name appears only once the whole file is on disk.
ActionResult action_download_from_cloud(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
