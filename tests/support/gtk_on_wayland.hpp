#pragma once

// This process's GTK on a compositor of its own, in English: GTK keeps the display it
// opened first, so one test process holds one of these.

#include <expected>
#include <memory>
#include <string>

#include "support/env_override.hpp"
#include "support/fakes/wayland_compositor.hpp"

namespace support {

class GtkOnWayland {
 public:
  // The compositor started, GTK opened on it as a Wayland display, and this thread
  // made the GUI thread; or why not.
  static std::expected<std::unique_ptr<GtkOnWayland>, std::string> start(WaylandCompositor::Kind kind);

  const WaylandCompositor& compositor() const { return *compositor_; }

 private:
  explicit GtkOnWayland(std::unique_ptr<WaylandCompositor> compositor);

  std::unique_ptr<WaylandCompositor> compositor_;
  EnvOverride display_;
  EnvOverride backend_{"GDK_BACKEND", "wayland"};
  LanguageOverride english_{"en"};
};

}  // namespace support
