// Remote control of a media player over MPRIS on the session bus.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr std::string_view MPRIS_NAME_PREFIX = "org.mpris.MediaPlayer2.";

// The player to control: the first one playing, else the first one paused, else
// the first one on the bus; none without a player or a session bus.
std::optional<std::string> choose_media_player();

// Calls `method` ("PlayPause", "Next" or "Previous") on the chosen player.
bool media_player_command(const std::string& method);

}  // namespace desktop
