#include "linux/media_player.hpp"

#include <vector>

#include "linux/dbus.hpp"

namespace desktop {
namespace {

constexpr const char* MPRIS_PATH = "/org/mpris/MediaPlayer2";
constexpr const char* MPRIS_PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";

std::optional<std::vector<std::string>> media_players(GDBusConnection* bus) {
  auto reply = dbus_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames");
  if (!reply || !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE_TUPLE) || g_variant_n_children(reply->get()) == 0)
    return std::nullopt;
  auto names = glib::adopt_gref(g_variant_get_child_value(reply->get(), 0));
  if (!g_variant_is_of_type(names.get(), G_VARIANT_TYPE_STRING_ARRAY)) return std::nullopt;
  std::vector<std::string> players;
  const gsize count = g_variant_n_children(names.get());
  for (gsize i = 0; i < count; ++i) {
    const char* name = nullptr;
    g_variant_get_child(names.get(), i, "&s", &name);
    if (std::string_view(name).starts_with(MPRIS_NAME_PREFIX)) players.emplace_back(name);
  }
  return players;
}

std::optional<std::string> playback_status(GDBusConnection* bus, const std::string& player) {
  auto key = string_pair_variant(MPRIS_PLAYER_INTERFACE, "PlaybackStatus");
  auto reply = dbus_call(bus, player, MPRIS_PATH, "org.freedesktop.DBus.Properties", "Get", key.get());
  if (!reply || !g_variant_is_container(reply->get()) || g_variant_n_children(reply->get()) == 0) return std::nullopt;
  auto value = unbox_variant(glib::adopt_gref(g_variant_get_child_value(reply->get(), 0)).get());
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(value.get(), nullptr));
}

std::optional<std::string> choose_on(GDBusConnection* bus) {
  const auto players = media_players(bus);
  if (!players || players->empty()) return std::nullopt;
  // Each pass asks every player afresh: a status may change between the passes.
  for (const char* wanted : {"Playing", "Paused"}) {
    for (const auto& player : *players)
      if (playback_status(bus, player) == wanted) return player;
  }
  return players->front();
}

}  // namespace

std::optional<std::string> choose_media_player() {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return std::nullopt;
  return choose_on(bus->get());
}

bool media_player_command(const std::string& method) {
  auto bus = bus_get(SESSION_BUS);
  if (!bus) return false;
  const auto player = choose_on(bus->get());
  if (!player) return false;
  return static_cast<bool>(dbus_call(bus->get(), *player, MPRIS_PATH, MPRIS_PLAYER_INTERFACE, method));
}

}  // namespace desktop
