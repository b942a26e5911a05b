#include "linux/desktop.hpp"
#include "linux/utf8.hpp"

namespace desktop {

void send_notification(std::string_view body) {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return;
  const std::string text = decode_utf8_lossy(body);
  GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", "Lumva", guint32{0}, "lumva-desktop", "Lumva",
                                       text.c_str(), g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), gint32{-1});
  // No call flags: the notification server may be started on demand.
  glib::GErrorOut error;
  auto reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus->get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(NOTIFICATION_TIMEOUT.count()),
      nullptr, error.out()));
}

}  // namespace desktop
