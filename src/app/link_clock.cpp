#include "app/link_clock.hpp"

#include <thread>

namespace lumva {

std::chrono::steady_clock::time_point LinkClock::now() { return std::chrono::steady_clock::now(); }

void LinkClock::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

LinkClock& system_link_clock() {
  static LinkClock clock;
  return clock;
}

}  // namespace lumva
