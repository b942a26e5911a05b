#include "linux/screen_lock.hpp"

#include <string>

#include "linux/dbus.hpp"
#include "linux/programs.hpp"

namespace desktop {
namespace {

bool lock_through_screen_saver() {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return false;
  for (const ScreenSaver& saver : SCREEN_SAVERS) {
    const std::string name(saver.name);
    if (dbus_call(bus->get(), name, std::string(saver.path), name, "Lock")) return true;
  }
  return false;
}

bool lock_through_logind() {
  auto bus = bus_get(SYSTEM_BUS);
  if (!bus) return false;
  return static_cast<bool>(dbus_call(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                     "org.freedesktop.login1.Session", "Lock"));
}

}  // namespace

bool lock_screen() {
  return lock_through_screen_saver() || lock_through_logind() || run_capture("xdg-screensaver", {"lock"}).has_value();
}

}  // namespace desktop
