#include "linux/dbus.hpp"

#include <cstring>
#include <string>

#include "linux/utf8.hpp"

namespace desktop {
namespace {

// A refused call consumes a floating argument tuple as a sent one would; a tuple
// that is not floating stays the caller's.
void discard(GVariant* parameters) {
  if (parameters && g_variant_is_floating(parameters)) g_variant_unref(g_variant_ref_sink(parameters));
}

bool valid_call(const std::string& bus_name, const std::string& object_path, const std::string& interface,
                const std::string& method, GVariant* parameters) {
  return g_dbus_is_name(bus_name.c_str()) && g_variant_is_object_path(object_path.c_str()) &&
         g_dbus_is_interface_name(interface.c_str()) && g_dbus_is_member_name(method.c_str()) &&
         (!parameters || g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE));
}

}  // namespace

glib::Result<ConnectionRef> bus_get(unsigned kind) {
  if (kind > SYSTEM_BUS) return std::unexpected(glib::Error{"connect to bus " + std::to_string(kind), "no such bus"});
  const char* name = kind == SESSION_BUS ? "session" : "system";
  glib::GErrorOut error;
  auto connection = glib::adopt_gref(
      g_bus_get_sync(kind == SESSION_BUS ? G_BUS_TYPE_SESSION : G_BUS_TYPE_SYSTEM, nullptr, error.out()));
  if (!connection)
    return std::unexpected(glib::Error::from_gerror(std::string("connect to the ") + name + " bus", error.get()));
  return connection;
}

glib::Result<VariantRef> dbus_call(GDBusConnection* connection, const std::string& bus_name,
                                   const std::string& object_path, const std::string& interface,
                                   const std::string& method, GVariant* parameters) {
  const std::string operation = "call " + interface + "." + method + " on " + bus_name;
  // GDBus would only complain about these; to the caller they are failed calls.
  if (!connection || !valid_call(bus_name, object_path, interface, method, parameters)) {
    discard(parameters);
    return std::unexpected(glib::Error{operation, connection ? "invalid name, path or arguments" : "no bus"});
  }
  glib::GErrorOut error;
  auto reply = glib::adopt_gref(g_dbus_connection_call_sync(
      connection, bus_name.c_str(), object_path.c_str(), interface.c_str(), method.c_str(), parameters, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(DBUS_CALL_TIMEOUT.count()), nullptr, error.out()));
  if (!reply) return std::unexpected(glib::Error::from_gerror(operation, error.get()));
  return reply;
}

glib::Result<VariantRef> login1_call(const std::string& method, GVariant* parameters) {
  auto bus = bus_get(SYSTEM_BUS);
  if (!bus) {
    discard(parameters);
    return std::unexpected(bus.error());
  }
  return dbus_call(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                   method, parameters);
}

VariantRef unbox_variant(GVariant* value) {
  if (!value || std::strcmp(g_variant_get_type_string(value), "v") != 0) return {};
  return glib::adopt_gref(g_variant_get_variant(value));
}

VariantRef string_pair_variant(std::string_view first, std::string_view second) {
  // D-Bus strings must be valid UTF-8; GVariant refuses anything else.
  const std::string a = decode_utf8_lossy(first);
  const std::string b = decode_utf8_lossy(second);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_TUPLE);
  g_variant_builder_add_value(&builder, g_variant_new_string(a.c_str()));
  g_variant_builder_add_value(&builder, g_variant_new_string(b.c_str()));
  return glib::adopt_gref(g_variant_builder_end(&builder));
}

}  // namespace desktop
