#include "app/device_changed.hpp"

#include "app/main_window.hpp"
#include "shell/application.hpp"

namespace lumva {

void on_device_changed(const AppHandle& app) {
  if (!app.shell) return;
  // Any thread may change the device; the page is reached on the GUI thread.
  (void)app.shell->with_window(std::string(MAIN_WINDOW_LABEL), [state = app.state](shell::Window& main) {
    if (is_service_origin(main.url())) inject_pc_marker(AppHandle{state, main.application().handle()}, main);
  });
}

}  // namespace lumva
