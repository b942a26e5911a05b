#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>

#include "actions/pinned_path.hpp"
#include "core/action_job.hpp"

namespace lumva {

// The regular file that the "place" and "path" arguments name, when it may be handed
// to another program (opened or printed); otherwise the failure to report. Held, so
// that it can be checked again right before it is handed on.
std::expected<PinnedPath, ActionResult> resolve_openable_file(const Json& args);

}  // namespace lumva
