// Placeholder readers until the system controls arrive.
#pragma once

#include <optional>

namespace lumva {

struct VolumeReading {
  unsigned percent = 0;
  bool muted = false;
};

std::optional<VolumeReading> read_volume();
std::optional<bool> read_dark_mode();

}  // namespace lumva
