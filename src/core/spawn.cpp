#include "core/spawn.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace lumva {

void spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "Lumva: cannot start a thread: %s\n", error.what());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace lumva
