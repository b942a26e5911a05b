#pragma once

// src/app/ is the application on top of everything: start-up, poll loop, policy
// take-over, pairing flow, main window and page permissions, tray and its jobs,
// autostart and the permissions page.
//
// The program's entry: the window shell's configuration, the setup step, the four
// command-line flags and the hand-over from a later launch.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "glib/error.hpp"

namespace shell {
class Application;
}

namespace lumva {

inline constexpr std::string_view FLAG_QUIT = "--quit";
inline constexpr std::string_view FLAG_AUTOSTART = "--autostart";
inline constexpr std::string_view FLAG_PAIR = "--pair";
inline constexpr std::string_view FLAG_PERMISSIONS = "--permissions";

// Builds the window shell and runs the event loop; ends the process.
[[noreturn]] void run_app();

// Runs once on the GUI thread before the first event; an error stops the program.
glib::Result<> setup_app(shell::Application& app);

// A later launch handed over `args` (program path first). Runs on the single-instance
// service thread; hands its work to the GUI thread or to a thread of its own.
void on_second_instance(shell::Application& app, std::vector<std::string> args, std::string cwd);

enum class SecondLaunch { Permissions, Pair, Quit, Show };
// --permissions wins over --pair, which wins over --quit; anything else shows the window.
SecondLaunch classify_second_launch(const std::vector<std::string>& args);

// Whether an argument equals `flag` exactly; the process's own list when none is given.
bool has_arg(const std::vector<std::string>& args, std::string_view flag);
bool has_arg(std::string_view flag);
bool started_with_autostart();

}  // namespace lumva
