#pragma once

// Sources whose payload belongs to the source: GLib frees it with the source, never
// the caller. Signal handlers with a payload of their own are in signal_connection.hpp.

#include <glib-object.h>

#include <memory>

namespace glib {

// The callback of a source that is not attached yet, its payload freed with the source.
template <typename Payload>
void set_owned_callback(GSource* source, GSourceFunc callback, std::unique_ptr<Payload> payload) {
  g_source_set_callback(source, callback, payload.release(), [](gpointer data) { delete static_cast<Payload*>(data); });
}

// A timeout on the default context, its payload freed when it is removed.
template <typename Payload>
guint timeout_add_owned(guint interval_ms, GSourceFunc callback, std::unique_ptr<Payload> payload) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval_ms, callback, payload.release(),
                            [](gpointer data) { delete static_cast<Payload*>(data); });
}

}  // namespace glib
