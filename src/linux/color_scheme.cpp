#include "linux/color_scheme.hpp"

#include <string>
#include <thread>

#include "linux/dbus.hpp"
#include "linux/programs.hpp"
#include "linux/session.hpp"

namespace desktop {
namespace {

constexpr const char* GNOME_INTERFACE_SCHEMA = "org.gnome.desktop.interface";
constexpr const char* GNOME_COLOR_SCHEME_KEY = "color-scheme";

bool apply_gnome_color_scheme(bool dark) {
  // The key is missing on desktops that predate it; then nothing is set.
  if (!run_capture("gsettings", {"get", GNOME_INTERFACE_SCHEMA, GNOME_COLOR_SCHEME_KEY})) return false;
  const std::string value = dark ? "prefer-dark" : "default";
  if (!run_capture("gsettings", {"set", GNOME_INTERFACE_SCHEMA, GNOME_COLOR_SCHEME_KEY, value})) return false;
  const auto now = run_capture("gsettings", {"get", GNOME_INTERFACE_SCHEMA, GNOME_COLOR_SCHEME_KEY});
  return now && now->find(value) != std::string::npos;
}

bool apply_color_scheme(bool dark) {
  if (is_kde()) return run_capture("plasma-apply-colorscheme", {dark ? "BreezeDark" : "BreezeLight"}).has_value();
  return apply_gnome_color_scheme(dark);
}

// Applications follow the portal, so the switch counts once the portal has seen it.
bool portal_confirms(bool dark) {
  if (!read_dark_mode()) return true;
  const auto deadline = std::chrono::steady_clock::now() + COLOR_SCHEME_CONFIRM_WAIT;
  while (true) {
    if (read_dark_mode() == dark) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(COLOR_SCHEME_POLL);
  }
}

}  // namespace

bool set_color_scheme(ColorScheme scheme) {
  const bool dark = scheme == ColorScheme::Dark;
  return apply_color_scheme(dark) && portal_confirms(dark);
}

std::optional<bool> read_dark_mode() {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return std::nullopt;
  auto key = string_pair_variant("org.freedesktop.appearance", "color-scheme");
  auto reply = dbus_call(bus->get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                         "org.freedesktop.portal.Settings", "Read", key.get());
  if (!reply || !g_variant_is_container(reply->get()) || g_variant_n_children(reply->get()) == 0) return std::nullopt;
  // The portal wraps the value in one or more variants.
  auto value = glib::adopt_gref(g_variant_get_child_value(reply->get(), 0));
  while (auto inner = unbox_variant(value.get())) value = std::move(inner);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(value.get()) == 1;
}

}  // namespace desktop
