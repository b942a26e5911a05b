#include "actions/system_readings.hpp"

namespace lumva {

std::optional<VolumeReading> read_volume() { return std::nullopt; }
std::optional<bool> read_dark_mode() { return std::nullopt; }

}  // namespace lumva
