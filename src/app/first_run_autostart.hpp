#pragma once

#include "core/app_handle.hpp"
#include "shell/tray.hpp"

namespace lumva {

// Start-up job: turns sign-in start on at the very first start (the marker
// "autostart_set" remembers that it was done), refreshes the entry while it is on,
// then ticks `autostart_item` to the entry's real state. Worker thread.
void first_run_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item);

}  // namespace lumva
