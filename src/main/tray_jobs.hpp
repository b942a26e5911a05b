#pragma once

#include <functional>

#include "main/app_handle.hpp"
#include "shell/tray.hpp"

namespace lumva {

// The tray's commands that wait on a dialog, the network or the disk. Each is the
// body of a worker thread of its own.
void pair_job(const AppHandle& app);
void reset_permissions_job(const AppHandle& app);
void unpair_job(const AppHandle& app);
void toggle_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item);

// Runs `job` on a new detached thread. A thread that cannot be started stops the
// program, as nothing could carry on the command.
void start_job(std::function<void()> job);

}  // namespace lumva
