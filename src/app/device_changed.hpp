#pragma once

#include "core/app_handle.hpp"

namespace lumva {

// Called by `set_device` after the stored device changed, so the page in the main
// window can learn the new device id.
void on_device_changed(const AppHandle& app);

}  // namespace lumva
