#pragma once

#include <memory>

#include "core/state.hpp"

namespace shell {
class Application;
}

namespace lumva {

// What every handler, job and thread gets: the shared state and, when a GUI runs,
// the window shell's application. Cheap to copy.
struct AppHandle {
  std::shared_ptr<State> state;
  // Empty in unit tests that run without a display.
  std::shared_ptr<shell::Application> shell;
};

}  // namespace lumva
