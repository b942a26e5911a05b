#include "app/app.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "actions/action_kinds.hpp"
#include "app/context.hpp"
#include "app/handle.hpp"
#include "app/main_window.hpp"
#include "app/pairing.hpp"
#include "app/permissions_page.hpp"
#include "app/startup_jobs.hpp"
#include "app/tray_setup.hpp"
#include "core/app_folder.hpp"
#include "core/icon_name.hpp"
#include "core/identity.hpp"
#include "core/log.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"
#include "shell/application.hpp"
#include "shell/process_args.hpp"

namespace lumva {
namespace {

constexpr const char* WINDOW_STATE_FILE = ".window-state.json";

// Worker threads are never joined and static objects must not go away under them, so
// the process ends without running destructors.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

[[noreturn]] void stop_with(const std::string& message) {
  std::fprintf(stderr, "error while running Lumva desktop: %s\n", message.c_str());
  end_process(EXIT_FAILURE);
}

shell::AppConfig app_config(GeneratedContext context) {
  shell::AppConfig config = std::move(context.config);
  config.single_instance = shell::SingleInstanceOptions{on_second_instance};
  if (auto folder = app_folder()) {
    config.window_state = shell::WindowStateOptions{*folder / WINDOW_STATE_FILE, shell::StateFlags::All};
  }
  config.setup = setup_app;
  config.window_event_handler = on_window_event;
  return config;
}

}  // namespace

bool has_arg(const std::vector<std::string>& args, std::string_view flag) {
  return std::ranges::find(args, flag) != args.end();
}

bool has_arg(std::string_view flag) { return has_arg(shell::process_args(), flag); }

bool started_with_autostart() { return has_arg(FLAG_AUTOSTART); }

SecondLaunch classify_second_launch(const std::vector<std::string>& args) {
  if (has_arg(args, FLAG_PERMISSIONS)) return SecondLaunch::Permissions;
  if (has_arg(args, FLAG_PAIR)) return SecondLaunch::Pair;
  if (has_arg(args, FLAG_QUIT)) return SecondLaunch::Quit;
  return SecondLaunch::Show;
}

void run_app() {
  g_set_prgname(PRODUCT_NAME);
  auto context = generated_context_on_own_thread();
  if (!context) {
    std::fprintf(stderr, "Lumva: %s\n", context.error().text().c_str());
    end_process(EXIT_FAILURE);
  }
  shell::AppConfig config = app_config(std::move(*context));
  // The command handler needs the application, which exists only once it is built.
  auto built_app = std::make_shared<std::weak_ptr<shell::Application>>();
  config.command_handler = [built_app](const shell::InvokeCall& call) -> std::optional<shell::InvokeResult> {
    auto app = built_app->lock();
    if (!app) return std::nullopt;
    return handle_invoke(app_handle(*app), call);
  };

  auto app = shell::Application::create(std::move(config));
  if (!app) {
    if (app.error().handed_over()) end_process(EXIT_SUCCESS);
    stop_with(app.error().cause.text());
  }
  *built_app = *app;
  auto code = (*app)->run();
  // The process ends without destructors; what the tray leaves outside goes first.
  take_down_tray(**app);
  if (!code) stop_with(code.error().text());
  end_process(*code);
}

glib::Result<> setup_app(shell::Application& app) {
  const auto& args = app.args();
  if (has_arg(args, FLAG_QUIT)) end_process(EXIT_SUCCESS);

  if (auto folder = app_folder()) {
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    set_log_path(*folder / "lumva.log");
  }
  log_line(std::string("start ") + APP_VERSION + " packaged=" + (PACKAGED ? "true" : "false"));

  auto device = load_device();
  auto permissions = load_permissions(ACTION_KINDS);
  auto policy_rev = read_policy_rev();
  // The state starts with both the policy revision and the finished one at the stored value.
  auto state = std::make_shared<State>(std::move(device), std::move(permissions), policy_rev);
  app.manage<State>(state);
  AppHandle handle{state, app.handle()};

  // Dialogs name the program's icon; it must resolve before the first one appears.
  register_icon_name(app.window_icon());
  auto window = app.create_window(main_window_options());
  if (!window) {
    log_line("window: " + window.error().text());
    return std::unexpected(std::move(window.error()));
  }
  log_line("window built");
  (void)app.restore_window_state(**window, shell::StateFlags::All);
  bool autostart = has_arg(args, FLAG_AUTOSTART);
  if (!autostart) (*window)->show();
  // Runs once the event loop does, so the loading page shows until the start page replaces it.
  (void)app.with_window(std::string(MAIN_WINDOW_LABEL), [start = start_url()](shell::Window& main) {
    configure_main_webview(app_handle(main.application()), main, start);
  });

  if (auto tray = setup_tray(handle); !tray) return std::unexpected(std::move(tray.error()));

  if (has_arg(args, FLAG_PERMISSIONS)) open_permissions_window(handle);
  if (has_arg(args, FLAG_PAIR)) {
    spawn_detached("pair on start", [handle] { pair_on_start_job(handle); });
  } else if (!autostart) {
    spawn_detached("pairing offer", [handle] { offer_pairing_job(handle); });
  }
  start_poll_thread(handle);
  return {};
}

void on_second_instance(shell::Application& app, std::vector<std::string> args, std::string) {
  // The work goes through the GUI thread, which runs it only after setup, so the state
  // it needs exists by then.
  std::weak_ptr<shell::Application> weak = app.weak_from_this();
  switch (classify_second_launch(args)) {
    case SecondLaunch::Permissions:
      log_line("second launch: permissions");
      (void)shell::post_to_gui([weak] {
        if (auto running = weak.lock()) open_permissions_window(app_handle(*running));
      });
      break;
    case SecondLaunch::Pair:
      log_line("second launch: pair");
      (void)shell::post_to_gui([weak] {
        if (auto running = weak.lock()) {
          spawn_detached("pairing",
                         [handle = app_handle(*running)] { start_pairing(handle, PairingFeedback::Dialogs); });
        }
      });
      break;
    case SecondLaunch::Quit:
      log_line("second launch: quit");
      app.exit(EXIT_SUCCESS);
      if (!shell::gui_accepts_work()) end_process(EXIT_SUCCESS);
      break;
    case SecondLaunch::Show:
      log_line("second launch: show");
      show_main_window(app_handle(app));
      break;
  }
}

}  // namespace lumva
