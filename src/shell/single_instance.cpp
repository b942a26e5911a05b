#include "shell/single_instance.hpp"

#include <unistd.h>

#include <algorithm>
#include <future>

#include "shell/no_throw.hpp"

namespace shell {
namespace {

constexpr const char* INTROSPECTION_XML =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// DBUS_NAME_FLAG_DO_NOT_QUEUE and the RequestName reply DBUS_REQUEST_NAME_REPLY_EXISTS.
constexpr guint32 DO_NOT_QUEUE = 4;
constexpr guint32 EXISTS = 3;

constexpr int BUS_CALL_TIMEOUT_MS = 4000;
constexpr int HAND_OVER_TIMEOUT_MS = 10000;

std::string valid_utf8(const std::string& text) {
  glib::GUnique<char> valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
  return valid.get();
}

GVariant* hand_over_parameters(const std::vector<std::string>& args, const std::string& cwd) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& arg : args) g_variant_builder_add(&builder, "s", valid_utf8(arg).c_str());
  return g_variant_new("(ass)", &builder, valid_utf8(cwd).c_str());
}

glib::Result<guint32> request_name(GDBusConnection* bus, const std::string& name) {
  glib::GErrorOut error;
  glib::GRef<GVariant> reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      BUS_CALL_TIMEOUT_MS, nullptr, error.out()));
  if (!reply) return std::unexpected(glib::Error::from_gerror("request the name " + name, error.get()));
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  return answer;
}

}  // namespace

SingleInstanceNames single_instance_names(std::string_view application_id) {
  SingleInstanceNames names;
  names.bus_name = std::string(application_id) + ".SingleInstance";
  names.object_path = "/" + names.bus_name;
  std::replace(names.object_path.begin(), names.object_path.end(), '.', '/');
  std::replace(names.object_path.begin(), names.object_path.end(), '-', '_');
  return names;
}

glib::Result<SingleInstanceService::Claim> SingleInstanceService::claim(std::string_view application_id,
                                                                        const std::vector<std::string>& args,
                                                                        const std::string& cwd, Callback callback) {
  glib::GRef<GDBusConnection> bus = glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // Without a session bus there is nobody to hand over to, and nobody to share with.
  if (!bus) return Claim{Outcome::Primary, nullptr};

  SingleInstanceNames names = single_instance_names(application_id);
  std::unique_ptr<SingleInstanceService> service(new SingleInstanceService(bus, names, std::move(callback)));
  // The object goes up before the name, so a caller that sees the name finds it.
  if (!service->start()) service.reset();

  auto answer = request_name(bus.get(), names.bus_name);
  // Only a name held by someone else means another instance; a failed request leaves
  // this process running on its own.
  if (!answer || *answer != EXISTS) return Claim{Outcome::Primary, std::move(service)};
  service.reset();

  glib::GErrorOut error;
  glib::GRef<GVariant> reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus.get(), names.bus_name.c_str(), names.object_path.c_str(), SINGLE_INSTANCE_INTERFACE, SINGLE_INSTANCE_METHOD,
      hand_over_parameters(args, cwd), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, HAND_OVER_TIMEOUT_MS, nullptr,
      error.out()));
  if (!reply) {
    return std::unexpected(glib::Error::from_gerror("the running instance did not take the command line", error.get()));
  }
  return Claim{Outcome::HandedOver, nullptr};
}

SingleInstanceService::SingleInstanceService(glib::GRef<GDBusConnection> bus, SingleInstanceNames names,
                                             Callback callback)
    : bus_(std::move(bus)), names_(std::move(names)), callback_(std::move(callback)) {}

glib::Result<> SingleInstanceService::start() {
  glib::GErrorOut error;
  node_ = glib::adopt_gref(g_dbus_node_info_new_for_xml(INTROSPECTION_XML, error.out()));
  if (!node_) return std::unexpected(glib::Error::from_gerror("parse the hand-over interface", error.get()));
  context_ = glib::adopt_gref(g_main_context_new());
  loop_ = glib::adopt_gref(g_main_loop_new(context_.get(), FALSE));

  std::promise<glib::Result<>> ready;
  auto registered = ready.get_future();
  thread_ = std::thread([this, &ready] {
    // Method calls are dispatched to the thread-default context at registration.
    g_main_context_push_thread_default(context_.get());
    static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
    glib::GErrorOut register_error;
    registration_ = g_dbus_connection_register_object(bus_.get(), names_.object_path.c_str(), node_->interfaces[0],
                                                      &vtable, this, nullptr, register_error.out());
    if (registration_ == 0) {
      ready.set_value(std::unexpected(glib::Error::from_gerror("register the hand-over object", register_error.get())));
    } else {
      ready.set_value({});
      g_main_loop_run(loop_.get());
      g_dbus_connection_unregister_object(bus_.get(), registration_);
    }
    g_main_context_pop_thread_default(context_.get());
  });
  return registered.get();
}

SingleInstanceService::~SingleInstanceService() {
  if (!thread_.joinable()) return;
  // Quit from inside the loop: a quit sent before the loop runs would be lost.
  auto source = glib::adopt_gref(g_idle_source_new());
  g_source_set_callback(
      source.get(),
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_.get(), nullptr);
  g_source_attach(source.get(), context_.get());
  thread_.join();
}

bool SingleInstanceService::sender_is_our_user(const char* sender) const {
  if (!sender) return false;
  glib::GRef<GVariant> reply = glib::adopt_gref(
      g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, BUS_CALL_TIMEOUT_MS, nullptr, nullptr));
  if (!reply) return false;
  guint32 uid = 0;
  g_variant_get(reply.get(), "(u)", &uid);
  return uid == static_cast<guint32>(getuid());
}

void SingleInstanceService::on_method_call(GDBusConnection*, const char* sender, const char*, const char*,
                                           const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                                           gpointer data) {
  auto* self = static_cast<SingleInstanceService*>(data);
  if (g_strcmp0(method, SINGLE_INSTANCE_METHOD) != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
    return;
  }
  // Any process on the session bus can call; only our own user may steer us.
  if (!self->sender_is_our_user(sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "caller is another user");
    return;
  }
  glib::GUnique<gchar*> argv;
  const char* cwd = nullptr;
  {
    gchar** raw = nullptr;
    g_variant_get(params, "(^as&s)", &raw, &cwd);
    argv.reset(raw);
  }
  std::vector<std::string> args;
  for (gchar** it = argv.get(); it && *it; ++it) args.emplace_back(*it);
  std::string folder = cwd ? cwd : "";

  // Answer first and make sure the answer left: the callback may end this process.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  g_dbus_connection_flush_sync(self->bus_.get(), nullptr, nullptr);
  // A failing callback must not take the bus thread down.
  if (self->callback_) no_throw([&] { self->callback_(std::move(args), std::move(folder)); });
}

}  // namespace shell
