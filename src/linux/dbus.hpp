// Synchronous D-Bus calls through GDBus. Empty references stand for "none".
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <string_view>

#include "glib/error.hpp"
#include "glib/gref.hpp"

namespace desktop {

using VariantRef = glib::GRef<GVariant>;
using ConnectionRef = glib::GRef<GDBusConnection>;

enum : unsigned { SESSION_BUS = 0, SYSTEM_BUS = 1 };

inline constexpr std::chrono::milliseconds DBUS_CALL_TIMEOUT{4000};

// GLib's shared connection of the process for bus kind 0 (session) or 1 (system).
[[nodiscard]] glib::Result<ConnectionRef> bus_get(unsigned kind);

// One method call that never auto-starts the service; the reply as it comes. A
// floating `parameters` tuple is consumed, as GDBus does; null calls without arguments.
// The error names the call and carries GDBus's message.
[[nodiscard]] glib::Result<VariantRef> dbus_call(GDBusConnection* connection, const std::string& bus_name,
                                                 const std::string& object_path, const std::string& interface,
                                                 const std::string& method, GVariant* parameters = nullptr);

// A call on logind's manager object on the system bus.
[[nodiscard]] glib::Result<VariantRef> login1_call(const std::string& method, GVariant* parameters = nullptr);

// The value inside a variant of type "v"; none for any other type.
VariantRef unbox_variant(GVariant* value);

// The tuple (ss), owned by the caller (not floating).
VariantRef string_pair_variant(std::string_view first, std::string_view second);

}  // namespace desktop
