#include "support/main_window_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/context.hpp"
#include "app/handle.hpp"
#include "app/main_window.hpp"
#include "core/icon_name.hpp"
#include "core/state.hpp"
#include "support/gui_harness.hpp"

namespace support {

MainWindowHost& MainWindowHost::start(const std::string& service_url) {
  static MainWindowHost* host = [&] {
    ::setenv("LUMVA_TEST_SERVICE_URL", service_url.c_str(), 1);
    auto* made = new MainWindowHost();
    shell::AppConfig config = lumva::generated_context().config;
    config.window_event_handler = lumva::on_window_event;
    auto created = shell::Application::create(std::move(config));
    if (!created) throw std::runtime_error("cannot build the shell: " + created.error().cause.text());
    made->app_ = *created;
    made->app_->manage(std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0));
    lumva::register_icon_name(made->app_->window_icon());
    return made;
  }();
  return *host;
}

lumva::AppHandle MainWindowHost::handle() { return lumva::app_handle(*app_); }

shell::Window* MainWindowHost::open_main(const std::optional<std::string>& start_page,
                                         std::unique_ptr<lumva::RetryTimer> retry_timer) {
  auto window = app_->create_window(lumva::main_window_options());
  if (!window) {
    ADD_FAILURE() << "main window: " << window.error();
    return nullptr;
  }
  (*window)->show();
  if (!start_page || start_page->empty()) return *window;
  if (retry_timer) {
    lumva::configure_main_webview(handle(), **window, *start_page, std::move(retry_timer));
  } else {
    lumva::configure_main_webview(handle(), **window, *start_page);
  }
  return *window;
}

void MainWindowHost::destroy_main() {
  if (shell::Window* window = app_->window(lumva::MAIN_WINDOW_LABEL)) {
    gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  }
  // The label is free once the shell has let go of the window.
  spin_until([&] { return app_->window(lumva::MAIN_WINDOW_LABEL) == nullptr; });
}

}  // namespace support
