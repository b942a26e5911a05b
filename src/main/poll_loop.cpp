#include "main/poll_loop.hpp"

#include <chrono>
#include <thread>

namespace lumva {

// The service link is not built yet: the loop only waits.
void run_poll_loop(const AppHandle&) {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace lumva
