#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "glib/error.hpp"
#include "shell/embedded_asset.hpp"
#include "shell/invoke.hpp"
#include "shell/rgba_image.hpp"
#include "shell/window_event.hpp"
#include "shell/window_state.hpp"

namespace shell {

class Application;

// Runs once on the GUI thread before the event loop handles its first event; an error
// stops the program with its text.
using SetupHook = std::function<glib::Result<>(Application&)>;

// Runs in the running instance when a later launch hands over: `args` is that launch's
// whole argument list (program path first), `cwd` its working folder. It runs on the
// single-instance service thread, never on the GUI thread.
using SecondInstanceHook = std::function<void(Application&, std::vector<std::string> args, std::string cwd)>;

struct SingleInstanceOptions {
  SecondInstanceHook on_second_instance;
};

struct WindowStateOptions {
  std::filesystem::path file;
  StateFlags flags = StateFlags::All;  // what is saved
};

struct AppConfig {
  // Reverse-DNS identifier; names the single-instance bus name.
  std::string application_id;
  // The GTK program name (g_set_prgname).
  std::string program_name;
  // The URI scheme under which `assets` are served, e.g. "app" gives "app://localhost/".
  std::string local_scheme;
  std::span<const EmbeddedAsset> assets;
  // Default icon of every window.
  std::optional<RgbaImage> window_icon;
  // The process's argument list; empty means "read it from the process".
  std::vector<std::string> args;

  std::optional<SingleInstanceOptions> single_instance;
  std::optional<WindowStateOptions> window_state;

  SetupHook setup;
  CommandHandler command_handler;
  WindowEventHandler window_event_handler;
};

}  // namespace shell
