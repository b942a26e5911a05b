#pragma once

#include <memory>

#include "core/app_handle.hpp"

namespace shell {
class Application;
}

namespace lumva {

// The handle of a running application: its shell and the `State` that setup gave the
// shell as managed state (none before that).
AppHandle app_handle(shell::Application& app);

// A handle kept by something the application itself owns (a window's signal, a
// window's hook), so the application is not kept alive by its own parts.
struct WeakAppHandle {
  std::shared_ptr<State> state;
  std::weak_ptr<shell::Application> shell;

  explicit WeakAppHandle(const AppHandle& app) : state(app.state), shell(app.shell) {}
  AppHandle lock() const { return AppHandle{state, shell.lock()}; }
};

}  // namespace lumva
