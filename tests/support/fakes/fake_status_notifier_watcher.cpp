#include "support/fakes/fake_status_notifier_watcher.hpp"

#include <future>

namespace support {
namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_XML =
    "<node>"
    "  <interface name='org.kde.StatusNotifierWatcher'>"
    "    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "    <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "    <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "    <property name='ProtocolVersion' type='i' access='read'/>"
    "    <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierHostRegistered'/>"
    "  </interface>"
    "</node>";

}  // namespace

std::expected<std::unique_ptr<FakeStatusNotifierWatcher>, std::string> FakeStatusNotifierWatcher::start() {
  std::unique_ptr<FakeStatusNotifierWatcher> watcher(new FakeStatusNotifierWatcher());
  glib::GErrorOut error;
  glib::GUnique<char> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) return std::unexpected("no session bus: " + std::string(error.message()));
  // A connection of its own, so the tray under test talks to a separate peer.
  watcher->bus_ = glib::adopt_gref(
      g_dbus_connection_new_for_address_sync(address.get(),
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, error.out()));
  if (!watcher->bus_) return std::unexpected("cannot connect: " + std::string(error.message()));
  watcher->node_ = glib::adopt_gref(g_dbus_node_info_new_for_xml(WATCHER_XML, error.out()));
  if (!watcher->node_) return std::unexpected(std::string(error.message()));
  watcher->context_ = glib::adopt_gref(g_main_context_new());
  watcher->loop_ = glib::adopt_gref(g_main_loop_new(watcher->context_.get(), FALSE));

  std::promise<std::string> ready;
  auto registered = ready.get_future();
  FakeStatusNotifierWatcher* self = watcher.get();
  watcher->thread_ = std::thread([self, &ready] {
    g_main_context_push_thread_default(self->context_.get());
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    glib::GErrorOut register_error;
    self->registration_ = g_dbus_connection_register_object(self->bus_.get(), WATCHER_PATH, self->node_->interfaces[0],
                                                            &vtable, self, nullptr, register_error.out());
    ready.set_value(self->registration_ ? "" : register_error.message());
    if (self->registration_) {
      g_main_loop_run(self->loop_.get());
      g_dbus_connection_unregister_object(self->bus_.get(), self->registration_);
    }
    g_main_context_pop_thread_default(self->context_.get());
  });
  if (auto failure = registered.get(); !failure.empty()) return std::unexpected(failure);

  glib::GRef<GVariant> reply = glib::adopt_gref(
      g_dbus_connection_call_sync(watcher->bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", WATCHER_NAME, 4u),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 4000, nullptr, error.out()));
  if (!reply) return std::unexpected("cannot own the watcher name: " + std::string(error.message()));
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  if (answer != 1) return std::unexpected(std::string("the watcher name is taken"));
  return watcher;
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  if (thread_.joinable()) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_.get(), nullptr);
    g_source_attach(source, context_.get());
    g_source_unref(source);
    thread_.join();
  }
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

std::vector<FakeStatusNotifierWatcher::Registration> FakeStatusNotifierWatcher::registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

std::optional<FakeStatusNotifierWatcher::Registration> FakeStatusNotifierWatcher::wait_for_registration(
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return !registrations_.empty(); })) return std::nullopt;
  return registrations_.front();
}

void FakeStatusNotifierWatcher::on_method_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                                               const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                                               gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  const char* service = nullptr;
  g_variant_get(params, "(&s)", &service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    {
      std::lock_guard lock(self->mutex_);
      self->registrations_.push_back({sender ? sender : "", service ? service : ""});
    }
    self->changed_.notify_all();
    g_dbus_connection_emit_signal(bus, nullptr, WATCHER_PATH, "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusNotifierWatcher::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                                     const char* property, GError**, gpointer data) {
  auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  std::lock_guard lock(self->mutex_);
  for (const auto& registration : self->registrations_) {
    g_variant_builder_add(&items, "s", (registration.sender + registration.service).c_str());
  }
  return g_variant_builder_end(&items);
}

}  // namespace support
