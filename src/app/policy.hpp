#pragma once

#include "core/app_handle.hpp"
#include "core/state.hpp"

namespace lumva {

// Brings the local permission modes in line with the service's policy:
// "ask" and "off" at once, "always" only after the user confirms on this PC.
// Each revision is taken over once, confirmed or declined, and only for the
// device whose reply carried it. Blocks through its dialog.
void take_over_policy(const AppHandle& app, const PolicyTakeOver& policy);

// Hands `policy` to a detached take-over thread and returns at once. While one
// take-over holds the policy lock, at most one more waits for it: a newer policy
// replaces the waiting one's instead of starting another thread. False when no
// thread could be started.
bool start_take_over(const AppHandle& app, PolicyTakeOver policy);

}  // namespace lumva
