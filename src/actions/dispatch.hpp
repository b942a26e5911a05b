#pragma once

// src/actions/ carries out the actions: this dispatcher, the kinds table
// (action_kinds.hpp), the consent question, places and path rules, and one executor
// file per kind or family. It uses service and the layers below.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// The only way into the PC actions: refuses a kind whose mode is "off", hands a
// known kind to its executor and answers an unknown one. Never throws.
ActionResult dispatch_action(const ActionJob& job, std::string_view id, std::string_view kind,
                             const Json& args);

}  // namespace lumva
