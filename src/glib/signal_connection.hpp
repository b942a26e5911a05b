#pragma once

// A signal handler tied to its receiver. The connection is the receiver's (a member
// of the object the handler's data points at), and ends with it: its destructor
// disconnects the handler, unless it already went: with its instance, finalized or
// disposed (gtk_widget_destroy on a widget we still hold; the weak reference then
// reads null), or removed some other way.
//
// Where the receiver is a payload only the handler needs (a dialog's answer), the
// connection owns it instead and can be left to end with the instance.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace glib {

class [[nodiscard]] SignalConnection {
 public:
  SignalConnection() = default;

  // `receiver` stays the caller's and must outlive the connection.
  static SignalConnection connect(gpointer instance, const char* signal, GCallback handler, gpointer receiver,
                                  GConnectFlags flags = GConnectFlags(0)) {
    return SignalConnection(instance, g_signal_connect_data(instance, signal, handler, receiver, nullptr, flags));
  }

  // The payload is freed with the handler: on disconnect, or when the instance goes.
  template <typename Payload>
  static SignalConnection connect_owned(gpointer instance, const char* signal, GCallback handler,
                                        std::unique_ptr<Payload> payload) {
    gulong id = g_signal_connect_data(
        instance, signal, handler, payload.release(),
        [](gpointer data, GClosure*) { delete static_cast<Payload*>(data); }, GConnectFlags(0));
    return SignalConnection(instance, id);
  }

  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  // The handler's id, for g_signal_handler_block and its kin; 0 when not connected.
  gulong id() const { return id_; }

  void disconnect() {
    if (instance_ && id_ != 0) {
      g_autoptr(GObject) alive = static_cast<GObject*>(g_weak_ref_get(instance_.get()));
      if (alive && g_signal_handler_is_connected(alive, id_)) g_signal_handler_disconnect(alive, id_);
    }
    instance_.reset();
    id_ = 0;
  }

  // Leaves the handler connected for as long as the instance lives.
  void end_with_instance() && {
    instance_.reset();
    id_ = 0;
  }

 private:
  struct WeakRefClear {
    void operator()(GWeakRef* ref) const {
      g_weak_ref_clear(ref);
      delete ref;
    }
  };

  // A weak reference registers its own address with the object, so it stays put on
  // the heap while the connection moves.
  SignalConnection(gpointer instance, gulong id) : instance_(new GWeakRef), id_(id) {
    g_weak_ref_init(instance_.get(), instance);
  }

  std::unique_ptr<GWeakRef, WeakRefClear> instance_;
  gulong id_ = 0;
};

}  // namespace glib
