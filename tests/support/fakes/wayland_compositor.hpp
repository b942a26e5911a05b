#pragma once

// A Wayland compositor for a test, in a runtime folder of its own, ended with the
// object. Sway (wlroots, headless) offers the data-control clipboard and one seat
// without devices; weston's headless backend offers no seat at all; weston nested in
// the test's X display offers a seat with a keyboard but no data control; weston's
// desktop on its headless backend has a screen with pixels to take and its desktop
// shell, so windows minimize as on a desktop. Clients reach it with WAYLAND_DISPLAY
// set to `display()`, the socket's full path.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glib/gref.hpp"
#include "support/child_process.hpp"

namespace support {

class WaylandCompositor {
 public:
  enum class Kind { Sway, WestonHeadless, WestonNested, WestonDesktop };

  // Started and listening on its socket, or why not.
  static std::expected<std::unique_ptr<WaylandCompositor>, std::string> start(Kind kind);
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  const std::string& display() const { return display_; }
  // This process's environment for a client of the compositor only (no X display).
  std::vector<std::string> client_environment() const;

  // The whole screen as a weston desktop shows it, also saved as <artifacts>/<name>.png.
  // Runs the default main context meanwhile, so the test's own windows keep drawing.
  std::expected<glib::GRef<GdkPixbuf>, std::string> screenshot(const std::string& name) const;

 private:
  WaylandCompositor() = default;
  std::filesystem::path folder_;
  std::string display_;
  std::unique_ptr<ChildProcess> process_;
};

// The colour (0xRRGGBB) of one pixel of a picture; none outside it.
std::optional<unsigned> pixel_at(GdkPixbuf* picture, int x, int y);

}  // namespace support
