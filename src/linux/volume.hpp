// The default output's volume, through WirePlumber's wpctl and, where that fails,
// PulseAudio's pactl.
#pragma once

#include <optional>

namespace desktop {

struct VolumeReading {
  unsigned percent = 0;  // above 100 when the sound server reports a boosted volume
  bool muted = false;
};

// Sets the volume (capped at 100 %); any level but 0 also unmutes.
bool set_volume(unsigned percent);

std::optional<VolumeReading> read_volume();

enum class VolumeStep { Up, Down };

// Moves the volume by 2 × amount percent, within 0 … 100 %.
bool step_volume(VolumeStep direction, unsigned amount);

// Mutes or unmutes; the new state is not read back.
bool toggle_mute();

}  // namespace desktop
