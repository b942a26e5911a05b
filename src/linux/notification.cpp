#include "linux/notification.hpp"

#include "linux/dbus.hpp"
#include "linux/utf8.hpp"

namespace desktop {

void send_notification(const NotificationSource& source, std::string_view body) {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return;
  const std::string text = decode_utf8_lossy(body);
  const std::string name(source.app_name);
  const std::string icon(source.icon);
  GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", name.c_str(), guint32{0}, icon.c_str(), name.c_str(),
                                       text.c_str(), g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), gint32{-1});
  // No call flags: the notification server may be started on demand.
  glib::GErrorOut error;
  auto reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus->get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(NOTIFICATION_TIMEOUT.count()), nullptr,
      error.out()));
}

}  // namespace desktop
