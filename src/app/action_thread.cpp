#include "app/action_thread.hpp"

#include <nlohmann/json.hpp>

#include "actions/dispatch.hpp"
#include "core/results.hpp"

namespace lumva {

ActionResult crashed_result() { return ActionResult(STATUS_FAILED, std::string(CODE_CRASHED), Json()); }

ActionResult run_action_thread(ActionJob job) {
  ActionResult result;
  {
    // The job ends here, before the result goes back: its share of the unasked
    // flag, its device copy and its handle are released by then.
    ActionJob owned = std::move(job);
    result = dispatch_action(owned);
  }
  return result;
}

}  // namespace lumva
