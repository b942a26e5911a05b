#pragma once

#include <chrono>

namespace support {

// A hard time-out for a whole test program: past `limit` it prints a line and ends the
// process with a failure, so a hang fails fast. Use at namespace scope:
//   const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));
bool arm_watchdog(std::chrono::seconds limit);

}  // namespace support
