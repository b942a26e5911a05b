#include "support/fakes/settings_portal.hpp"

#include <functional>

#include "linux/dbus.hpp"
#include "support/files.hpp"

namespace support {
namespace {

using namespace std::chrono_literals;
// The frontend starts the document portal and its permission store first, which
// took more than 10 s on a loaded machine.
constexpr auto READY_LIMIT = 30s;

bool wait_for(const std::function<bool()>& ready) { return wait_until(ready, READY_LIMIT); }

bool portal_answers() {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  auto key = desktop::string_pair_variant("org.freedesktop.appearance", "color-scheme");
  return static_cast<bool>(desktop::dbus_call(bus ? bus->get() : nullptr, PORTAL_BUS_NAME,
                                              "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                              "Read", key.get()));
}

}  // namespace

bool session_name_owned(const char* name) {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  auto reply = desktop::dbus_call(bus ? bus->get() : nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply->get(), "(b)", &owned);
  return owned;
}

std::unique_ptr<SettingsPortal> SettingsPortal::start() {
  std::unique_ptr<SettingsPortal> portal(new SettingsPortal);
  const auto log = portal->folder_.path() / "portal.log";
  // The GTK backend serves the GNOME family only.
  const auto env = edited_environment({{"XDG_CURRENT_DESKTOP", "GNOME"}});
  portal->backend_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/libexec/xdg-desktop-portal-gtk"},
                                                    env, portal->folder_.path(), log);
  if (!wait_for([] { return session_name_owned("org.freedesktop.impl.portal.desktop.gtk"); })) return nullptr;
  portal->frontend_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/libexec/xdg-desktop-portal"}, env,
                                                     portal->folder_.path(), log);
  if (!wait_for(portal_answers)) return nullptr;
  return portal;
}

SettingsPortal::~SettingsPortal() {
  frontend_.reset();
  backend_.reset();
  wait_for([] { return !session_name_owned(PORTAL_BUS_NAME); });
}

}  // namespace support
