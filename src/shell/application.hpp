#pragma once

// src/shell/ is the window shell the program is built on: the GTK main loop and the
// GUI thread, windows with one WebKit view each, the local scheme, page IPC, single
// instance, message dialogs, window state and the tray icon. It knows nothing of
// Lumva's rules and uses only src/glib/.

// The application: GTK, the local scheme, the windows by label, managed state, the
// single-instance service and the window-state file. One per process; it lives on the
// thread that creates it, which becomes the GUI thread.

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "glib/error.hpp"
#include "shell/app_config.hpp"
#include "shell/gui_thread.hpp"
#include "shell/window.hpp"

namespace shell {

class SingleInstanceService;

struct CreateError {
  enum class Kind {
    // A running instance took this launch's command line: exit with code 0.
    HandedOver,
    Failed,
  };
  Kind kind;
  glib::Error cause;
  bool handed_over() const { return kind == Kind::HandedOver; }
};

class Application : public std::enable_shared_from_this<Application> {
 public:
  // Hands the launch to a running instance of the same id, or builds the
  // application: GTK, the default window icon, the local scheme.
  static std::expected<std::shared_ptr<Application>, CreateError> create(AppConfig config);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the setup hook, then the event loop until `exit`. Returns the exit code, or the
  // setup hook's error. Once per application, on the GUI thread.
  glib::Result<int> run();
  // Asks the event loop to end with `code`; any thread. The first request wins. False
  // when the loop has already ended and can take no request any more.
  bool exit(int code);
  bool exit_requested() const { return exit_requested_.load(); }

  std::shared_ptr<Application> handle() { return shared_from_this(); }
  const std::string& application_id() const { return config_.application_id; }
  const std::vector<std::string>& args() const { return args_; }
  const std::string& local_scheme() const { return config_.local_scheme; }
  // "<scheme>://localhost/<path>" for an embedded page path such as "index.html".
  std::string local_url(std::string_view path) const;
  // The default window icon; null when the configuration has none. GUI thread.
  GdkPixbuf* window_icon() const { return window_icon_.get(); }

  // Process-wide values of any type, one per type; any thread.
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    managed_[std::type_index(typeid(T))] = std::move(value);
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = managed_.find(std::type_index(typeid(T)));
    return it == managed_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  // Windows; GUI thread. A label is used by at most one window at a time.
  glib::Result<Window*> create_window(WindowOptions options);
  Window* window(std::string_view label) const;
  std::vector<Window*> windows() const;
  // Runs `fn` on the GUI thread with the window labelled `label`, if it exists then;
  // any thread, returns at once. False when the GUI no longer takes work.
  bool with_window(std::string label, UniqueFunction<void(Window&)> fn);

  // Applies the saved state of `window`'s label (the aspects in `flags`); false when
  // nothing is saved for it. GUI thread.
  bool restore_window_state(Window& window, StateFlags flags);
  // Writes the state of every open window (keeping entries of closed ones); GUI thread.
  bool save_window_state();

 private:
  friend class Window;
  explicit Application(AppConfig config);
  glib::Result<> build();
  void register_local_scheme();
  static void serve_local_request(WebKitURISchemeRequest* request, gpointer self);
  void deliver_event(Window& window, WindowEvent& event);
  void window_destroyed(Window& window);
  void note_window_change(Window& window);
  // Folds the window's current state into the saved map (window state configured).
  void record_state(Window& window);
  void schedule_state_save();
  static gboolean on_state_save_timer(gpointer self);

  AppConfig config_;
  std::vector<std::string> args_;
  glib::GRef<GdkPixbuf> window_icon_;
  glib::GRef<GMainLoop> loop_;
  std::unique_ptr<SingleInstanceService> single_instance_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  WindowStateMap window_states_;
  guint state_save_source_ = 0;
  bool ran_ = false;
  std::atomic<bool> exit_requested_{false};
  std::atomic<int> exit_code_{0};
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> managed_;
};

}  // namespace shell
