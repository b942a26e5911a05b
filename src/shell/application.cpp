#include "shell/application.hpp"

#include <libsoup/soup.h>

#include <atomic>

#include "shell/mime_type.hpp"
#include "shell/no_throw.hpp"
#include "shell/process_args.hpp"
#include "shell/single_instance.hpp"

namespace shell {
namespace {

constexpr guint STATE_SAVE_DELAY_MS = 500;

std::atomic<bool> application_exists{false};

// Schemes WebKit already owns must not be taken over.
bool is_usable_scheme(std::string_view scheme) {
  if (scheme.empty() || !g_ascii_islower(scheme.front())) return false;
  for (char c : scheme) {
    if (!g_ascii_islower(c) && !g_ascii_isdigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (std::string_view taken : {"http", "https", "file", "about", "data", "blob", "javascript", "ws", "wss", "ftp",
                                 "resource", "webkit-pdfjs-viewer"}) {
    if (scheme == taken) return false;
  }
  return true;
}

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, std::string_view content_type,
             GBytes* body) {
  glib::GRef<GInputStream> stream = glib::adopt_gref(g_memory_input_stream_new_from_bytes(body));
  glib::GRef<WebKitURISchemeResponse> response =
      glib::adopt_gref(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Pages that fetch their own scheme see the type in the headers too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void respond_text(WebKitURISchemeRequest* request, guint status, const char* reason) {
  glib::GRef<GBytes> body = glib::adopt_gref(g_bytes_new(reason, std::char_traits<char>::length(reason)));
  respond(request, status, reason, "text/plain", body.get());
}

bool intersects_a_monitor(const SavedWindowState& state) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkRectangle window{state.x, state.y, state.width, state.height};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (gdk_rectangle_intersect(&window, &area, nullptr)) return true;
  }
  return false;
}

// Keeps the aspects that are not saved as they stood in the file.
SavedWindowState merge_saved(const SavedWindowState* old, const SavedWindowState& now, StateFlags flags) {
  SavedWindowState merged = old ? *old : SavedWindowState{};
  if (has_flag(flags, StateFlags::Size) || !old) {
    merged.width = now.width;
    merged.height = now.height;
  }
  if (has_flag(flags, StateFlags::Position) || !old) {
    merged.x = now.x;
    merged.y = now.y;
  }
  if (has_flag(flags, StateFlags::Maximized)) merged.maximized = now.maximized;
  if (has_flag(flags, StateFlags::Decorations)) merged.decorated = now.decorated;
  if (has_flag(flags, StateFlags::Fullscreen)) merged.fullscreen = now.fullscreen;
  return merged;
}

}  // namespace

std::expected<std::shared_ptr<Application>, CreateError> Application::create(AppConfig config) {
  if (application_exists.exchange(true)) {
    return std::unexpected(
        CreateError{CreateError::Kind::Failed, glib::Error{"an application already exists in this process"}});
  }
  if (!is_usable_scheme(config.local_scheme)) {
    application_exists = false;
    return std::unexpected(
        CreateError{CreateError::Kind::Failed, glib::Error{"unusable local scheme \"" + config.local_scheme + "\""}});
  }
  std::shared_ptr<Application> app(new Application(std::move(config)));

  if (app->config_.single_instance) {
    glib::GUnique<char> cwd(g_get_current_dir());
    Application* raw = app.get();
    auto hook = app->config_.single_instance->on_second_instance;
    auto claim = SingleInstanceService::claim(app->config_.application_id, app->args_, cwd.get(),
                                              [raw, hook](std::vector<std::string> args, std::string folder) {
                                                if (hook) hook(*raw, std::move(args), std::move(folder));
                                              });
    if (!claim) return std::unexpected(CreateError{CreateError::Kind::Failed, std::move(claim.error())});
    if (claim->outcome == SingleInstanceService::Outcome::HandedOver) {
      return std::unexpected(
          CreateError{CreateError::Kind::HandedOver, glib::Error{"handed over to the running instance"}});
    }
    app->single_instance_ = std::move(claim->service);
  }

  if (auto built = app->build(); !built) {
    return std::unexpected(CreateError{CreateError::Kind::Failed, std::move(built.error())});
  }
  return app;
}

Application::Application(AppConfig config) : config_(std::move(config)) {
  args_ = config_.args.empty() ? process_args() : config_.args;
}

glib::Result<> Application::build() {
  set_gui_thread();
  if (!config_.program_name.empty()) g_set_prgname(config_.program_name.c_str());
  // GTK gets no arguments: the program's own flags must reach it unchanged.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(glib::Error{"cannot open the display"});
  if (config_.window_icon) {
    window_icon_ = pixbuf_from_rgba(*config_.window_icon);
    if (!window_icon_) return std::unexpected(glib::Error{"the window icon's pixels do not match its size"});
    gtk_window_set_default_icon(window_icon_.get());
  }
  register_local_scheme();
  loop_ = glib::adopt_gref(g_main_loop_new(nullptr, FALSE));
  if (config_.window_state) window_states_ = load_window_states(config_.window_state->file);
  return {};
}

Application::~Application() {
  single_instance_.reset();
  if (!is_gui_thread()) {
    // GTK objects may only go on the GUI thread; at this point the process is ending.
    for (auto& [label, window] : windows_) (void)window.release();
    (void)window_icon_.leak();
    return;
  }
  if (state_save_source_) g_source_remove(state_save_source_);
  windows_.clear();
}

void Application::register_local_scheme() {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, config_.local_scheme.c_str(), serve_local_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        config_.local_scheme.c_str());
}

void Application::serve_local_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Application*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedAsset* asset = find_asset(self->config_.assets, path ? path : "");
  if (!asset) {
    respond_text(request, 404, "Not Found");
    return;
  }
  auto page = decompress_asset(*asset);
  if (!page) {
    respond_text(request, 500, "Internal Server Error");
    return;
  }
  glib::GRef<GBytes> body = glib::adopt_gref(g_bytes_new(page->data(), page->size()));
  respond(request, 200, "OK", mime_type_for_path(asset->path), body.get());
}

std::string Application::local_url(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return config_.local_scheme + "://localhost/" + std::string(path);
}

glib::Result<int> Application::run() {
  if (!is_gui_thread()) return std::unexpected(glib::Error{"run() belongs on the thread that created the application"});
  if (ran_) return std::unexpected(glib::Error{"the application already ran"});
  ran_ = true;
  if (config_.setup) {
    glib::Result<> setup = std::unexpected(glib::Error{"setup failed"});
    no_throw([&] { setup = config_.setup(*this); });
    if (!setup) {
      stop_gui_work();
      return std::unexpected(std::move(setup.error()));
    }
  }
  if (!exit_requested_) g_main_loop_run(loop_.get());
  if (state_save_source_) {
    g_source_remove(state_save_source_);
    state_save_source_ = 0;
  }
  save_window_state();
  stop_gui_work();
  return exit_code_.load();
}

bool Application::exit(int code) {
  bool expected = false;
  if (exit_requested_.compare_exchange_strong(expected, true)) exit_code_.store(code);
  // Quit from inside the loop: a quit sent before the loop runs would be lost.
  return post_to_gui([loop = loop_] { g_main_loop_quit(loop.get()); });
}

glib::Result<Window*> Application::create_window(WindowOptions options) {
  if (!is_gui_thread()) return std::unexpected(glib::Error{"windows are created on the GUI thread"});
  if (options.label.empty()) return std::unexpected(glib::Error{"a window needs a label"});
  if (windows_.contains(options.label)) {
    return std::unexpected(glib::Error{"a window labelled \"" + options.label + "\" already exists"});
  }
  std::string label = options.label;
  std::unique_ptr<Window> window(new Window(*this, std::move(options)));
  if (auto built = window->build(); !built) return std::unexpected(std::move(built.error()));
  Window* raw = window.get();
  windows_.emplace(std::move(label), std::move(window));
  return raw;
}

Window* Application::window(std::string_view label) const {
  if (!is_gui_thread()) return nullptr;
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> all;
  if (!is_gui_thread()) return all;
  for (const auto& [label, window] : windows_) all.push_back(window.get());
  return all;
}

bool Application::with_window(std::string label, UniqueFunction<void(Window&)> fn) {
  return post_to_gui([weak = weak_from_this(), label = std::move(label), fn = std::move(fn)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    if (Window* window = self->window(label)) no_throw([&] { fn(*window); });
  });
}

void Application::deliver_event(Window& window, WindowEvent& event) {
  if (config_.window_event_handler) no_throw([&] { config_.window_event_handler(window, event); });
}

void Application::window_destroyed(Window& window) {
  note_window_change(window);
  WindowEvent event(WindowEventKind::Destroyed);
  deliver_event(window, event);
  auto it = windows_.find(window.label());
  if (it == windows_.end() || it->second.get() != &window) return;
  // Deleted once GTK is done with the signal that brought us here.
  Window* gone = it->second.release();
  windows_.erase(it);
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, gone,
      [](gpointer data) { delete static_cast<Window*>(data); });
}

void Application::note_window_change(Window& window) {
  // A window that was never shown (a start with its window hidden) keeps what the
  // file says; its own state is only what it was created with.
  if (!config_.window_state || !window.was_shown()) return;
  record_state(window);
  schedule_state_save();
}

void Application::record_state(Window& window) {
  // A move may come without an event of its own; the window itself knows best.
  window.remember_normal_geometry();
  auto it = window_states_.find(window.label());
  const SavedWindowState* old = it == window_states_.end() ? nullptr : &it->second;
  window_states_[window.label()] = merge_saved(old, window.saved_state(), config_.window_state->flags);
}

void Application::schedule_state_save() {
  if (state_save_source_) return;
  state_save_source_ = g_timeout_add(STATE_SAVE_DELAY_MS, on_state_save_timer, this);
}

gboolean Application::on_state_save_timer(gpointer data) {
  auto* self = static_cast<Application*>(data);
  self->state_save_source_ = 0;
  self->save_window_state();
  return G_SOURCE_REMOVE;
}

bool Application::save_window_state() {
  if (!config_.window_state) return false;
  for (const auto& [label, window] : windows_) {
    if (!window->is_destroyed() && window->was_shown()) record_state(*window);
  }
  return save_window_states(config_.window_state->file, window_states_);
}

bool Application::restore_window_state(Window& window, StateFlags flags) {
  auto it = window_states_.find(window.label());
  if (it == window_states_.end() || window.is_destroyed()) return false;
  const SavedWindowState saved = it->second;
  GtkWindow* gtk = window.gtk_window();
  if (has_flag(flags, StateFlags::Decorations)) gtk_window_set_decorated(gtk, saved.decorated);
  if (has_flag(flags, StateFlags::Size)) {
    gtk_window_resize(gtk, saved.width, saved.height);
    window.normal_.width = saved.width;
    window.normal_.height = saved.height;
  }
  // A position on a screen that is no longer there would hide the window.
  if (has_flag(flags, StateFlags::Position) && intersects_a_monitor(saved)) {
    gtk_window_move(gtk, saved.x, saved.y);
    window.normal_.x = saved.x;
    window.normal_.y = saved.y;
  }
  if (has_flag(flags, StateFlags::Maximized)) {
    if (saved.maximized) {
      gtk_window_maximize(gtk);
    } else {
      gtk_window_unmaximize(gtk);
    }
  }
  if (has_flag(flags, StateFlags::Fullscreen)) {
    if (saved.fullscreen) {
      gtk_window_fullscreen(gtk);
    } else {
      gtk_window_unfullscreen(gtk);
    }
  }
  return true;
}

}  // namespace shell
