#pragma once

// Signal handlers and sources whose payload belongs to the connection: GLib frees
// it with the connection (disconnect, finalize) or the source, never the caller.

#include <glib-object.h>

#include <memory>

namespace glib {

template <typename Payload>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler, std::unique_ptr<Payload> payload) {
  return g_signal_connect_data(
      instance, signal, handler, payload.release(),
      [](gpointer data, GClosure*) { delete static_cast<Payload*>(data); }, GConnectFlags(0));
}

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
