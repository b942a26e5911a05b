#pragma once

// The program's own window shell inside a test process: its configuration (local
// scheme, embedded pages, window icon), its window-event handler, a `State` as managed
// state and the icon name, but no single-instance service, so a real program started
// by the same test never meets it. One per process.

#include <memory>
#include <optional>
#include <string>

#include "app/start_page_retry.hpp"
#include "core/app_handle.hpp"
#include "shell/application.hpp"

namespace support {

class MainWindowHost {
 public:
  // Makes `service_url` the service base URL of this process and builds the shell.
  // Call it before any other thread of the test reads the environment.
  static MainWindowHost& start(const std::string& service_url);

  shell::Application& app() { return *app_; }
  lumva::AppHandle handle();

  // The main window as setup builds it, then shown; `start_page` is handed to
  // `configure_main_webview` unless it is empty (the loading page stays), with
  // `retry_timer` for the start page's retries when one is given.
  shell::Window* open_main(const std::optional<std::string>& start_page,
                           std::unique_ptr<lumva::RetryTimer> retry_timer = nullptr);
  // Destroys the main window for good (a close request would only hide it).
  void destroy_main();

 private:
  MainWindowHost() = default;
  std::shared_ptr<shell::Application> app_;
};

}  // namespace support
