#pragma once

#include <chrono>

namespace lumva {

// The monotonic clock and the waits of the service link. The program uses the
// system's; tests hand in their own so a 30 s wait costs them nothing.
class LinkClock {
 public:
  virtual ~LinkClock() = default;
  virtual std::chrono::steady_clock::time_point now();
  virtual void sleep(std::chrono::milliseconds duration);
};

// The steady clock and a real sleep.
LinkClock& system_link_clock();

}  // namespace lumva
