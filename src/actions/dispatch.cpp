#include "actions/dispatch.hpp"

#include <nlohmann/json.hpp>

#include "actions/action_kinds.hpp"
#include "core/policy_mode.hpp"
#include "core/results.hpp"

namespace lumva {

ActionResult dispatch_action(const ActionJob& job) {
  const std::string_view kind = job.action;
  try {
    // Before the name is even recognised, so "off" refuses unknown kinds too.
    if (action_mode(job, kind) == MODE_OFF) return fail_result(CODE_DISABLED);
    if (const ActionInfo* row = action_info(kind)) return row->executor(job, job.id, *job.args);
    return unsupported_result("unknown action ", kind);
  } catch (...) {
    return fail_result(CODE_CRASHED);
  }
}

}  // namespace lumva
