#include "support/watchdog.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace support {

bool arm_watchdog(std::chrono::seconds limit) {
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    std::fprintf(stderr, "hard time-out: the test ran longer than %lld s\n", static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(124);
  }).detach();
  return true;
}

}  // namespace support
