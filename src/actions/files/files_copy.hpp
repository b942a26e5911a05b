#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

enum class CopyOrMove : bool { Copy = false, Move = true };

// Carries out "copy_file" and "move_file": one file or folder of a place into a
// folder of the same or another place, under a free name. A move renames; across
// file systems it copies and then sends the source to the trash.
ActionResult action_copy_move(const ActionJob& job, std::string_view id, const Json& args, CopyOrMove mode);

}  // namespace lumva
