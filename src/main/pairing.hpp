#pragma once

#include "main/app_handle.hpp"

namespace lumva {

// Connects this PC with a Lumva account; only one run at a time. Blocks the calling
// worker thread through its dialogs and polling. `silent` runs show no dialog.
void start_pairing(const AppHandle& app, bool silent);

}  // namespace lumva
