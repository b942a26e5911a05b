#pragma once

#include <functional>

namespace lumva {

// Runs `body` on a new detached thread with the default stack. A thread that cannot be
// started stops the program.
void spawn_detached(std::function<void()> body);

}  // namespace lumva
