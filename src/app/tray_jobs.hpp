#pragma once

#include "core/app_handle.hpp"
#include "shell/tray.hpp"

namespace lumva {

// The tray's commands that wait on a dialog, the network or the disk. Each is the
// body of a worker thread of its own (see spawn_detached).
void pair_job(const AppHandle& app);
void reset_permissions_job(const AppHandle& app);
void unpair_job(const AppHandle& app);
void toggle_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item);

}  // namespace lumva
