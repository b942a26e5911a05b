#pragma once

#include "service/wire.hpp"

namespace lumva {

// The body of one action's thread: hands the job to the dispatcher and returns its
// result. An exception that escapes it ends in the thread starter, and the poll loop
// reports "failed" / "crashed".
ActionResult run_action_thread(ActionJob job);

// The result of an action whose thread broke down.
ActionResult crashed_result();

}  // namespace lumva
