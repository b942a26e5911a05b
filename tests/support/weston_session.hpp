#pragma once

// weston as the test's Wayland compositor: its headless back end with the pixman
// renderer, so the screen has pixels, and its desktop shell, so windows minimize as on
// a desktop. Start it before GTK opens its display and point GTK at it with
// GDK_BACKEND=wayland and WAYLAND_DISPLAY=`display_name()`.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "glib/gref.hpp"

namespace support {

class WestonSession {
 public:
  // Listens on a socket of its own in $XDG_RUNTIME_DIR; returns once clients can connect.
  static std::expected<std::unique_ptr<WestonSession>, std::string> start(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~WestonSession();
  WestonSession(const WestonSession&) = delete;
  WestonSession& operator=(const WestonSession&) = delete;

  const std::string& display_name() const { return socket_; }

  // The whole screen as the compositor shows it, also saved as <artifacts>/<name>.png.
  // Runs the default main context meanwhile, so the test's own windows keep drawing.
  std::expected<glib::GRef<GdkPixbuf>, std::string> screenshot(const std::string& name);

 private:
  WestonSession() = default;
  std::string socket_;
  glib::GRef<GSubprocess> process_;
};

// The colour (0xRRGGBB) of one pixel of a picture; none outside it.
std::optional<unsigned> pixel_at(GdkPixbuf* picture, int x, int y);

}  // namespace support
