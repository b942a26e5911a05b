#include "support/fakes/fake_notification_server.hpp"

#include <atomic>

namespace support {
namespace {

constexpr const char* NOTIFY_SIGNATURE = "(susssasa{sv}i)";

bool is_notify(const BusCall& call) {
  return call.member == "Notify" && call.interface == "org.freedesktop.Notifications";
}

Notification notification_of(const BusCall& call) {
  Notification n;
  n.path = call.path;
  n.interface = call.interface;
  n.signature = call.signature;
  n.no_auto_start = call.no_auto_start;
  if (call.signature != NOTIFY_SIGNATURE) return n;
  const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  GVariantIter* actions = nullptr;
  GVariantIter* hints = nullptr;
  g_variant_get(call.body.get(), NOTIFY_SIGNATURE, &app, &n.replaces_id, &icon, &summary, &body, &actions, &hints,
                &n.expire_timeout);
  n.app_name = app;
  n.app_icon = icon;
  n.summary = summary;
  n.body = body;
  const gchar* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) n.actions.emplace_back(action);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
    n.hint_keys.emplace_back(key);
    g_variant_unref(value);
  }
  g_variant_iter_free(actions);
  g_variant_iter_free(hints);
  return n;
}

}  // namespace

std::unique_ptr<FakeNotificationServer> FakeNotificationServer::start(Mode mode) {
  auto next_id = std::make_shared<std::atomic<std::uint32_t>>(1);
  auto handler = [mode, next_id](const BusCall& call) {
    if (is_notify(call)) {
      if (call.signature != NOTIFY_SIGNATURE) return Answer::error("org.freedesktop.DBus.Error.InvalidArgs");
      if (mode == Mode::Silent) return Answer::silent();
      return Answer::reply(g_variant_new("(u)", next_id->fetch_add(1)));
    }
    if (call.member == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      return Answer::reply(g_variant_new("(^as)", caps));
    }
    if (call.member == "GetServerInformation") {
      return Answer::reply(g_variant_new("(ssss)", "fake-notifications", "lumva-tests", "1.0", "1.2"));
    }
    if (call.member == "CloseNotification") return Answer::reply();
    return Answer::error("org.freedesktop.DBus.Error.UnknownMethod");
  };
  auto service = FakeBusService::start(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", handler);
  if (!service) return nullptr;
  return std::unique_ptr<FakeNotificationServer>(new FakeNotificationServer(std::move(service)));
}

std::vector<Notification> FakeNotificationServer::notifications() const {
  std::vector<Notification> out;
  for (const auto& call : service_->calls()) {
    if (is_notify(call)) out.push_back(notification_of(call));
  }
  return out;
}

std::size_t FakeNotificationServer::count() const { return notifications().size(); }

std::optional<Notification> FakeNotificationServer::wait_for(std::size_t n, std::chrono::milliseconds limit) const {
  if (n == 0) return std::nullopt;
  auto enough = [n](const std::vector<BusCall>& calls) {
    std::size_t seen = 0;
    for (const auto& call : calls) seen += is_notify(call) ? 1 : 0;
    return seen >= n;
  };
  if (!service_->wait_until(enough, limit)) return std::nullopt;
  return notifications()[n - 1];
}

}  // namespace support
