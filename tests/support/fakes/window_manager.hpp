#pragma once

// openbox as the test's EWMH window manager, so maximizing, fullscreen and iconifying
// behave as on a desktop. Start it before the first window is shown.

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "glib/gref.hpp"

namespace support {

class WindowManager {
 public:
  // Returns once the manager has announced itself on the display's root window.
  static std::expected<std::unique_ptr<WindowManager>, std::string> start(
      std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~WindowManager();

 private:
  WindowManager() = default;
  glib::GRef<GSubprocess> process_;
};

// Whether a window manager owns the display: the root window carries
// _NET_SUPPORTING_WM_CHECK.
bool window_manager_running();

}  // namespace support
