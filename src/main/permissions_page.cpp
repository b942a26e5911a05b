#include "main/permissions_page.hpp"

#include <nlohmann/json.hpp>

namespace lumva {

// The permissions window is not built yet.
void open_permissions_window(const AppHandle&) {}

std::optional<shell::InvokeResult> handle_invoke(const AppHandle&, const shell::InvokeCall&) { return std::nullopt; }

}  // namespace lumva
