#pragma once

#include <optional>
#include <string_view>

#include "core/app_handle.hpp"
#include "shell/invoke.hpp"

namespace lumva {

inline constexpr std::string_view PERMISSIONS_WINDOW_LABEL = "permissions";

// Focuses the permissions window or creates it. GUI thread.
void open_permissions_window(const AppHandle& app);

// The program's command handler for local pages: none for a command it does not
// know. GUI thread.
std::optional<shell::InvokeResult> handle_invoke(const AppHandle& app, const shell::InvokeCall& call);

// Whether a call comes from the permissions window showing an embedded page: its
// label is "permissions" and its URL is in `local_scheme`.
bool is_permissions_page(std::string_view window_label, std::string_view url, std::string_view local_scheme);

}  // namespace lumva
