// Finding and starting outside programs.
#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glib/gref.hpp"
#include "linux/command.hpp"

namespace desktop {

using LaunchContextRef = glib::GRef<GAppLaunchContext>;

// Loader and toolkit variables of an application image; its children must not see them.
inline constexpr std::array<std::string_view, 20> APPIMAGE_ENV_VARS = {"LD_LIBRARY_PATH",
                                                                       "LD_PRELOAD",
                                                                       "GTK_PATH",
                                                                       "GTK_EXE_PREFIX",
                                                                       "GTK_DATA_PREFIX",
                                                                       "GTK_IM_MODULE_FILE",
                                                                       "GDK_PIXBUF_MODULE_FILE",
                                                                       "GDK_PIXBUF_MODULEDIR",
                                                                       "GIO_MODULE_DIR",
                                                                       "GIO_EXTRA_MODULES",
                                                                       "GSETTINGS_SCHEMA_DIR",
                                                                       "GST_PLUGIN_SYSTEM_PATH",
                                                                       "GST_PLUGIN_SYSTEM_PATH_1_0",
                                                                       "GST_PLUGIN_PATH",
                                                                       "GST_PLUGIN_PATH_1_0",
                                                                       "PYTHONHOME",
                                                                       "PYTHONPATH",
                                                                       "PERLLIB",
                                                                       "QT_PLUGIN_PATH",
                                                                       "WEBKIT_EXEC_PATH"};

// A hung tool must not hold the action thread, and with it the poll loop, for ever.
inline constexpr std::chrono::milliseconds RUN_CAPTURE_BOUND = std::chrono::seconds(20);

// The first regular file (links followed) of that name in the program folders. The
// execute permission is not looked at. None for a name holding "/".
std::optional<std::string> find_program(std::string_view name);

// A command for that program with standard input from the null device and, under an
// application image, without its loader and toolkit variables.
Command new_command(std::string program_path);

// Runs the program with LC_ALL=C and its error output discarded; its standard output,
// decoded as UTF-8, when it exited with code 0. None when it is missing, cannot
// start, fails, or runs past `bound` (it is killed then).
std::optional<std::string> run_capture(std::string_view name, const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds bound = RUN_CAPTURE_BOUND);

// A launch context for GIO application launches, cleaned like new_command's environment.
LaunchContextRef app_launch_context();

}  // namespace desktop
