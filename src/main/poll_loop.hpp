#pragma once

#include "main/app_handle.hpp"

namespace lumva {

// Asks the service for the next action again and again; never returns.
[[noreturn]] void run_poll_loop(const AppHandle& app);

}  // namespace lumva
