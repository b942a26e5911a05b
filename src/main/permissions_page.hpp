#pragma once

#include <optional>

#include "main/app_handle.hpp"
#include "shell/invoke.hpp"

namespace lumva {

// Focuses the permissions window or creates it. GUI thread.
void open_permissions_window(const AppHandle& app);

// The program's command handler for local pages: none for a command it does not
// know. GUI thread.
std::optional<shell::InvokeResult> handle_invoke(const AppHandle& app, const shell::InvokeCall& call);

}  // namespace lumva
