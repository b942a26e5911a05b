#include "support/fakes/fake_bus_service.hpp"

#include <condition_variable>
#include <mutex>

namespace support {

struct FakeBusService::Shared {
  Handler handler;
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::vector<BusCall> calls;
  std::vector<GDBusMessage*> unanswered;

  ~Shared() {
    for (auto* message : unanswered) g_object_unref(message);
  }
};

namespace {

std::string text_of(const char* value) { return value ? value : ""; }

BusCall call_of(GDBusMessage* message) {
  BusCall call;
  call.sender = text_of(g_dbus_message_get_sender(message));
  call.destination = text_of(g_dbus_message_get_destination(message));
  call.path = text_of(g_dbus_message_get_path(message));
  call.interface = text_of(g_dbus_message_get_interface(message));
  call.member = text_of(g_dbus_message_get_member(message));
  call.body = glib::GRef<GVariant>(g_dbus_message_get_body(message));
  call.signature = call.body ? g_variant_get_type_string(call.body.get()) : "";
  call.no_auto_start = (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_AUTO_START) != 0;
  return call;
}

GDBusMessage* on_message(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
  auto& shared = **static_cast<std::shared_ptr<FakeBusService::Shared>*>(data);
  BusCall call = call_of(message);
  Answer answer = shared.handler ? shared.handler(call) : Answer::error("org.freedesktop.DBus.Error.UnknownMethod");
  {
    std::lock_guard lock(shared.mutex);
    shared.calls.push_back(std::move(call));
    if (answer.how == Answer::How::Silent) shared.unanswered.push_back(G_DBUS_MESSAGE(g_object_ref(message)));
  }
  shared.arrived.notify_all();
  GDBusMessage* reply = nullptr;
  if (answer.how == Answer::How::Reply) {
    reply = g_dbus_message_new_method_reply(message);
    if (answer.body) g_dbus_message_set_body(reply, answer.body.get());
  } else if (answer.how == Answer::How::Error) {
    reply = g_dbus_message_new_method_error(message, answer.error_name.c_str(), "%s", "fake service");
  }
  if (reply) {
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
  }
  g_object_unref(message);
  return nullptr;
}

void free_shared(gpointer data) { delete static_cast<std::shared_ptr<FakeBusService::Shared>*>(data); }

}  // namespace

std::string BusCall::body_text() const {
  if (!body) return "";
  glib::GUnique<char> text(g_variant_print(body.get(), FALSE));
  return text.get();
}

Answer Answer::reply(GVariant* body) { return Answer{How::Reply, glib::adopt_gref(body), {}}; }
Answer Answer::error(std::string name) { return Answer{How::Error, {}, std::move(name)}; }
Answer Answer::silent() { return Answer{How::Silent, {}, {}}; }

std::unique_ptr<FakeBusService> FakeBusService::start(GBusType bus, std::string name, Handler handler) {
  glib::GErrorOut error;
  glib::GUnique<char> address(g_dbus_address_get_for_bus_sync(bus, nullptr, error.out()));
  if (!address) return nullptr;
  std::unique_ptr<FakeBusService> service(new FakeBusService);
  service->name_ = std::move(name);
  service->connection_ = glib::adopt_gref(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!service->connection_) return nullptr;
  service->shared_ = std::make_shared<Shared>();
  service->shared_->handler = std::move(handler);
  service->filter_ = g_dbus_connection_add_filter(service->connection_.get(), on_message,
                                                  new std::shared_ptr<Shared>(service->shared_), free_shared);
  constexpr guint32 DO_NOT_QUEUE = 4;
  constexpr guint32 PRIMARY_OWNER = 1;
  auto reply = glib::adopt_gref(g_dbus_connection_call_sync(
      service->connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", service->name_.c_str(), DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  guint32 result = 0;
  if (reply) g_variant_get(reply.get(), "(u)", &result);
  if (result != PRIMARY_OWNER) return nullptr;
  return service;
}

FakeBusService::~FakeBusService() {
  if (!connection_) return;
  if (filter_) g_dbus_connection_remove_filter(connection_.get(), filter_);
  // Closing drops the name; waiting callers get their error at once.
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

bool FakeBusService::emit_signal(const std::string& destination, const std::string& path, const std::string& interface,
                                 const std::string& member, GVariant* body) const {
  return g_dbus_connection_emit_signal(connection_.get(), destination.empty() ? nullptr : destination.c_str(),
                                       path.c_str(), interface.c_str(), member.c_str(), body, nullptr) &&
         g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

std::vector<BusCall> FakeBusService::calls() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->calls;
}

bool FakeBusService::wait_until(const std::function<bool(const std::vector<BusCall>&)>& ready,
                                std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->arrived.wait_for(lock, limit, [&] { return ready(shared_->calls); });
}

std::optional<BusCall> FakeBusService::wait_for_call(std::size_t n, std::chrono::milliseconds limit) const {
  if (n == 0) return std::nullopt;
  if (!wait_until([n](const std::vector<BusCall>& calls) { return calls.size() >= n; }, limit)) return std::nullopt;
  std::lock_guard lock(shared_->mutex);
  return shared_->calls[n - 1];
}

}  // namespace support
