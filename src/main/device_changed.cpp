#include "main/device_changed.hpp"

namespace lumva {

// Without a main window there is no page to tell.
void on_device_changed(const AppHandle&) {}

}  // namespace lumva
