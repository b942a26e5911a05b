#include "main/tray_setup.hpp"

namespace lumva {

// The tray is not built yet.
std::expected<void, std::string> setup_tray(const AppHandle&) { return {}; }

}  // namespace lumva
