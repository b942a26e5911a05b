#include "app/handle.hpp"

#include "shell/application.hpp"

namespace lumva {

AppHandle app_handle(shell::Application& app) { return AppHandle{app.state<State>(), app.handle()}; }

}  // namespace lumva
