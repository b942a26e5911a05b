#include "support/gtk_on_wayland.hpp"

#include <gdk/gdkwayland.h>
#include <gtk/gtk.h>

#include "shell/gui_thread.hpp"

namespace support {

GtkOnWayland::GtkOnWayland(std::unique_ptr<WaylandCompositor> compositor)
    : compositor_(std::move(compositor)), display_("WAYLAND_DISPLAY", compositor_->display()) {}

std::expected<std::unique_ptr<GtkOnWayland>, std::string> GtkOnWayland::start(WaylandCompositor::Kind kind) {
  auto compositor = WaylandCompositor::start(kind);
  if (!compositor) return std::unexpected(compositor.error());
  std::unique_ptr<GtkOnWayland> session(new GtkOnWayland(std::move(*compositor)));
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("GTK cannot open the display"));
  if (!GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
    return std::unexpected(std::string("GTK opened a display that is not Wayland"));
  shell::set_gui_thread();
  return session;
}

}  // namespace support
