#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

// The mode a policy's `modes` gives `kind`: exactly "always" or "off", else "ask"
// (a missing entry and any other text, letter case included).
std::string_view policy_mode(const std::map<std::string, std::string>& modes, std::string_view kind);

// The mode an action of `kind` runs under: the local mode, made stricter by the
// policy that came in the same reply as the action. That policy's take-over may
// still wait for the policy lock, so the action must not run under the looser
// local mode meanwhile.
std::string action_mode(const ActionJob& job, std::string_view kind);

}  // namespace lumva
