#pragma once

// src/actions/ carries out the actions: this dispatcher, the kinds table
// (action_kinds.hpp), the consent question, places and path rules, and one executor
// file per kind or family. It uses service and the layers below.

#include "service/wire.hpp"

namespace lumva {

// The only way into the PC actions: refuses a job whose kind's mode is "off", hands
// a known kind to its executor and answers an unknown one. Never throws.
ActionResult dispatch_action(const ActionJob& job);

}  // namespace lumva
