#include "linux/screenshot_portal.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <thread>

#include "linux/dbus.hpp"
#include "linux/file_bytes.hpp"

namespace desktop {
namespace {

constexpr int PORTAL_CALL_TIMEOUT_MS = 10000;
constexpr auto IDLE_PAUSE = std::chrono::milliseconds(30);

// One counter for the whole process, so two requests never share a handle token.
std::atomic<std::uint32_t> portal_request_counter{0};

using SharedSlot = std::shared_ptr<PortalSlot>;

void on_response_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer user_data) {
  on_portal_response(parameters, **static_cast<SharedSlot*>(user_data));
}

// The subscription holds its own reference to the slot until it ends.
void release_slot(gpointer user_data) { delete static_cast<SharedSlot*>(user_data); }

// The private context is this thread's default from construction to destruction.
class ThreadDefaultContext {
 public:
  ThreadDefaultContext() : context_(glib::adopt_gref(g_main_context_new())) {
    acquired_ = g_main_context_acquire(context_.get());
    if (acquired_) g_main_context_push_thread_default(context_.get());
  }
  ~ThreadDefaultContext() {
    if (!acquired_) return;
    g_main_context_pop_thread_default(context_.get());
    g_main_context_release(context_.get());
  }
  ThreadDefaultContext(const ThreadDefaultContext&) = delete;
  ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;
  bool acquired() const { return acquired_; }
  GMainContext* get() const { return context_.get(); }

 private:
  glib::GRef<GMainContext> context_;
  bool acquired_ = false;
};

class SignalSubscription {
 public:
  SignalSubscription(GDBusConnection* connection, const std::string& request_path, const SharedSlot& slot)
      : connection_(connection) {
    id_ = g_dbus_connection_signal_subscribe(connection, "org.freedesktop.portal.Desktop",
                                             "org.freedesktop.portal.Request", "Response", request_path.c_str(),
                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response_signal,
                                             new SharedSlot(slot), release_slot);
  }
  ~SignalSubscription() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;

 private:
  GDBusConnection* connection_;
  guint id_ = 0;
};

VariantRef screenshot_parameters(const std::string& handle_token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle_token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
  return glib::adopt_gref(g_variant_new("(sa{sv})", "", &options));
}

bool call_screenshot(GDBusConnection* connection, GVariant* parameters) {
  glib::GErrorOut error;
  const VariantRef reply = glib::adopt_gref(
      g_dbus_connection_call_sync(connection, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Screenshot", "Screenshot", parameters, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, PORTAL_CALL_TIMEOUT_MS, nullptr, error.out()));
  return static_cast<bool>(reply);
}

std::expected<std::vector<std::uint8_t>, PortalFailure> take_picture_file(const std::string& uri,
                                                                          std::size_t max_bytes) {
  glib::GErrorOut error;
  const glib::GUnique<char> path(g_filename_from_uri(uri.c_str(), nullptr, error.out()));
  if (!path) return std::unexpected(PortalFailure::CaptureFailed);
  // Whatever the portal wrote, no more than the limit is ever held in memory.
  auto bytes = read_bytes(path.get(), max_bytes);
  if (!bytes && bytes.error() == ReadBytesError::unreadable) return std::unexpected(PortalFailure::CaptureFailed);
  ::unlink(path.get());  // a picture left behind is the portal's folder's business
  if (!bytes) return std::unexpected(PortalFailure::TooLarge);
  return std::move(*bytes);
}

}  // namespace

void on_portal_response(GVariant* parameters, PortalSlot& slot) {
  std::uint32_t code = 2;
  std::optional<std::string> uri;
  if (parameters && g_variant_is_container(parameters)) {
    const std::size_t children = g_variant_n_children(parameters);
    if (children >= 1) {
      const VariantRef first = glib::adopt_gref(g_variant_get_child_value(parameters, 0));
      if (g_variant_is_of_type(first.get(), G_VARIANT_TYPE_UINT32)) code = g_variant_get_uint32(first.get());
    }
    if (children >= 2) {
      const VariantRef results = glib::adopt_gref(g_variant_get_child_value(parameters, 1));
      if (g_variant_is_of_type(results.get(), G_VARIANT_TYPE_VARDICT)) {
        const VariantRef value = glib::adopt_gref(g_variant_lookup_value(results.get(), "uri", G_VARIANT_TYPE_STRING));
        if (value) uri = g_variant_get_string(value.get(), nullptr);
      }
    }
  }
  if (code == 0 && uri)
    slot.state = std::move(*uri);
  else if (code == 1)
    slot.state = PortalFailure::DeclinedOnPc;
  else
    slot.state = PortalFailure::CaptureFailed;
}

std::string portal_handle_token(std::uint32_t counter) {
  return "lumva" + std::to_string(::getpid()) + "n" + std::to_string(counter);
}

std::string portal_request_path(const std::string& unique_name, const std::string& handle_token) {
  std::string sender = unique_name.substr(std::min(unique_name.find_first_not_of(':'), unique_name.size()));
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + handle_token;
}

std::expected<std::vector<std::uint8_t>, PortalFailure> portal_screenshot(
    std::size_t max_bytes, std::chrono::steady_clock::duration answer_wait) {
  const auto bus = bus_get(SESSION_BUS);
  if (!bus || !*bus) return std::unexpected(PortalFailure::CaptureFailed);
  const char* unique_name = g_dbus_connection_get_unique_name(bus->get());
  if (!unique_name) return std::unexpected(PortalFailure::CaptureFailed);
  const std::string token = portal_handle_token(portal_request_counter.fetch_add(1));
  const std::string request_path = portal_request_path(unique_name, token);

  const ThreadDefaultContext context;
  if (!context.acquired()) return std::unexpected(PortalFailure::CaptureFailed);
  const auto slot = std::make_shared<PortalSlot>();
  {
    // Subscribed before the call, so an answer that comes at once is not missed.
    const SignalSubscription subscription(bus->get(), request_path, slot);
    const VariantRef parameters = screenshot_parameters(token);
    if (!call_screenshot(bus->get(), parameters.get())) slot->state = PortalFailure::CaptureFailed;
    const auto deadline = std::chrono::steady_clock::now() + answer_wait;
    while (std::holds_alternative<PortalSlot::Pending>(slot->state) && std::chrono::steady_clock::now() < deadline)
      if (!g_main_context_iteration(context.get(), FALSE)) std::this_thread::sleep_for(IDLE_PAUSE);
  }
  if (const auto* failure = std::get_if<PortalFailure>(&slot->state)) return std::unexpected(*failure);
  if (const auto* uri = std::get_if<std::string>(&slot->state)) return take_picture_file(*uri, max_bytes);
  return std::unexpected(PortalFailure::CaptureFailed);  // no answer in time
}

}  // namespace desktop
