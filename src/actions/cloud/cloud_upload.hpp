#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

// The largest file that goes to the cloud (50 MiB, itself allowed).
inline constexpr std::uint64_t CLOUD_UPLOAD_MAX_BYTES = 52428800;

// Carries out "upload_to_cloud": sends one file of a place to the user's Lumva
// Cloud; with `move` the file then goes to the trash, only after the upload
// succeeded.
ActionResult action_upload_to_cloud(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
