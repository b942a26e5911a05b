#include "shell/window.hpp"

#include <gdk/gdkwayland.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "shell/application.hpp"
#include "shell/invoke.hpp"
#include "shell/no_throw.hpp"

namespace shell {
namespace {

constexpr const char* INVOKE_HANDLER = "invoke";

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::string action_uri(WebKitNavigationAction* action) {
  return action ? request_uri(webkit_navigation_action_get_request(action)) : "";
}

std::string policy_uri(WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  return action_uri(webkit_navigation_policy_decision_get_navigation_action(navigation));
}

void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(ScriptResult)>> done(static_cast<std::function<void(ScriptResult)>*>(data));
  glib::GErrorOut error;
  glib::GRef<JSCValue> value =
      glib::adopt_gref(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  ScriptResult outcome;
  if (!value) {
    outcome = std::unexpected(std::string(error ? error.message() : "script failed"));
  } else {
    glib::GUnique<char> json(jsc_value_to_json(value.get(), 0));
    outcome = std::string(json ? json.get() : "null");
  }
  no_throw([&] { (*done)(std::move(outcome)); });
}

}  // namespace

Window::Window(Application& app, WindowOptions options)
    : app_(&app), label_(options.label), options_(std::move(options)) {
  normal_.width = options_.inner_size.width;
  normal_.height = options_.inner_size.height;
}

glib::Result<> Window::build() {
  content_manager_ = glib::adopt_gref(webkit_user_content_manager_new());
  // The signal first: a handler registered without a receiver answers undefined.
  connect(content_manager_.get(), "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke));
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), INVOKE_HANDLER,
                                                                              nullptr)) {
    return std::unexpected(glib::Error{"cannot register the page call handler"});
  }

  view_ = glib::adopt_gref(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                   "user-content-manager", content_manager_.get(), nullptr)));
  if (!view_) return std::unexpected(glib::Error{"cannot create the web view"});
  connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy));
  connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed));
  connect(view_.get(), "create", G_CALLBACK(on_create));
  if (!options_.history_in_context_menu) connect(view_.get(), "context-menu", G_CALLBACK(on_context_menu));

  // GTK keeps toplevels alive itself; this reference keeps the pointer valid for us.
  window_ = glib::GRef<GtkWidget>(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!window_) return std::unexpected(glib::Error{"cannot create the window"});
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, options_.title.c_str());
  gtk_window_set_default_size(window, options_.inner_size.width, options_.inner_size.height);
  // The view's size request is the smallest inner size the window can take.
  if (options_.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(view_.get()), options_.min_inner_size->width,
                                options_.min_inner_size->height);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_.get()));
  gtk_widget_show(GTK_WIDGET(view_.get()));
  if (options_.maximized) gtk_window_maximize(window);

  connect(window, "delete-event", G_CALLBACK(on_delete));
  connect(window, "destroy", G_CALLBACK(on_destroy));
  connect(window, "notify::is-active", G_CALLBACK(on_active_changed));
  // Before GTK's own handler, which ends the emission; GDK already holds the new geometry.
  connect(window, "configure-event", G_CALLBACK(on_configure));
  connect(window, "window-state-event", G_CALLBACK(on_window_state));

  std::string uri = std::visit(
      [&](const auto& content) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(content)>, LocalPage>) {
          return app_->local_url(content.path);
        } else {
          return content.url;
        }
      },
      options_.content);
  webkit_web_view_load_uri(view_.get(), uri.c_str());
  if (options_.visible) gtk_widget_show(GTK_WIDGET(window));
  return {};
}

Window::~Window() {
  disconnect_all();
  if (window_ && !destroyed_) gtk_widget_destroy(window_.get());
}

void Window::connect(gpointer instance, const char* signal, GCallback handler) {
  connections_.push_back(glib::SignalConnection::connect(instance, signal, handler, this));
}

void Window::disconnect_all() {
  connections_.clear();
  if (content_manager_) {
    webkit_user_content_manager_unregister_script_message_handler(content_manager_.get(), INVOKE_HANDLER);
  }
}

void Window::load_uri(const std::string& uri, std::span<const HttpHeader> headers) {
  if (destroyed_) return;
  if (headers.empty()) {
    webkit_web_view_load_uri(view_.get(), uri.c_str());
    return;
  }
  glib::GRef<WebKitURIRequest> request = glib::adopt_gref(webkit_uri_request_new(uri.c_str()));
  // Only http and https requests carry headers.
  if (SoupMessageHeaders* http = webkit_uri_request_get_http_headers(request.get())) {
    for (const auto& header : headers) soup_message_headers_append(http, header.name.c_str(), header.value.c_str());
  }
  webkit_web_view_load_request(view_.get(), request.get());
}

void Window::evaluate_script(const std::string& script) {
  if (destroyed_) return;
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void Window::evaluate_script(const std::string& script, std::function<void(ScriptResult)> done) {
  if (destroyed_) {
    done(std::unexpected(std::string("the window is gone")));
    return;
  }
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, script_finished, new std::function<void(ScriptResult)>(std::move(done)));
}

std::string Window::url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_.get()) : nullptr;
  return uri ? uri : "";
}

void Window::show() {
  if (!destroyed_) gtk_widget_show(window_.get());
}
void Window::hide() {
  if (destroyed_) return;
  gtk_widget_hide(window_.get());
  // A window mapped again comes back as a new one, not minimized.
  if (on_wayland()) minimized_ = false;
}
void Window::minimize() {
  if (destroyed_) return;
  gtk_window_iconify(gtk_window());
  // No state event ever reports it there.
  if (on_wayland()) minimized_ = true;
}
void Window::unminimize() {
  if (destroyed_) return;
  if (!on_wayland()) {
    gtk_window_deiconify(gtk_window());
    return;
  }
  if (!gtk_widget_get_visible(window_.get())) return;
  if (!minimized_ && gtk_window_is_active(gtk_window())) return;
  // GTK keeps the maximized state across the new mapping.
  hide();
  gtk_widget_show(window_.get());
}
void Window::focus() {
  if (!destroyed_) gtk_window_present(gtk_window());
}
void Window::set_title(const std::string& title) {
  if (!destroyed_) gtk_window_set_title(gtk_window(), title.c_str());
}
void Window::close() {
  if (!destroyed_) gtk_window_close(gtk_window());
}
bool Window::on_wayland() const { return window_ && GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_.get())); }
bool Window::is_visible() const { return !destroyed_ && gtk_widget_get_visible(window_.get()); }

SavedWindowState Window::saved_state() const {
  SavedWindowState state = normal_;
  state.maximized = maximized_;
  state.fullscreen = fullscreen_;
  state.decorated = window_ ? gtk_window_get_decorated(gtk_window()) : true;
  return state;
}

void Window::remember_normal_geometry() {
  // Maximized and fullscreen sizes are the screen's, not the window's own.
  if (destroyed_ || maximized_ || fullscreen_ || minimized_) return;
  if (!gtk_widget_get_realized(window_.get())) return;
  gtk_window_get_size(gtk_window(), &normal_.width, &normal_.height);
  gtk_window_get_position(gtk_window(), &normal_.x, &normal_.y);
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  WindowEvent event(WindowEventKind::CloseRequested);
  self->app_->deliver_event(*self, event);
  if (event.close_prevented()) return TRUE;
  self->app_->note_window_change(*self);
  return FALSE;
}

void Window::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (self->destroyed_) return;
  self->destroyed_ = true;
  self->app_->window_destroyed(*self);
}

void Window::on_active_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  bool active = gtk_window_is_active(self->gtk_window());
  WindowEvent event(active ? WindowEventKind::Focused : WindowEventKind::Unfocused);
  self->app_->deliver_event(*self, event);
}

gboolean Window::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<Window*>(data);
  self->shown_ = true;
  self->remember_normal_geometry();
  self->app_->note_window_change(*self);
  return FALSE;
}

gboolean Window::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  self->shown_ = true;
  GdkWindowState state = event->new_window_state;
  self->maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->app_->note_window_change(*self);
  return FALSE;
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* self = static_cast<Window*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      std::string url = policy_uri(decision);
      std::optional<NavigationAnswer> answer = NavigationAnswer::Allow;
      // A hook that fails keeps the page where it is.
      if (self->options_.on_navigation) answer = no_throw([&] { return self->options_.on_navigation(*self, url); });
      if (answer == NavigationAnswer::Allow) {
        self->pending_url_ = std::move(url);
        return FALSE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      std::string url = policy_uri(decision);
      if (self->options_.on_new_window) no_throw([&] { self->options_.on_new_window(*self, url); });
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // window.open() ends here, not in decide-policy; no view is ever handed back.
  auto* self = static_cast<Window*>(data);
  std::string url = action_uri(action);
  if (self->options_.on_new_window) no_throw([&] { self->options_.on_new_window(*self, url); });
  return nullptr;
}

gboolean Window::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> history;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(entry);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK || action == WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD) {
      history.push_back(entry);
    }
  }
  for (WebKitContextMenuItem* entry : history) webkit_context_menu_remove(menu, entry);
  return FALSE;
}

void Window::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  auto* self = static_cast<Window*>(data);
  if (load_event != WEBKIT_LOAD_STARTED && load_event != WEBKIT_LOAD_FINISHED) return;
  PageLoadEvent event = load_event == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started : PageLoadEvent::Finished;
  // When a page navigates, the view still reports the old address as the load starts;
  // the request that was just let through is the one starting.
  std::string url = self->url();
  if (event == PageLoadEvent::Started && !self->pending_url_.empty()) url = self->pending_url_;
  if (event == PageLoadEvent::Started) self->pending_url_.clear();
  if (!self->options_.on_page_load) return;
  no_throw([&] { self->options_.on_page_load(*self, url, event); });
}

gboolean Window::on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<Window*>(data);
  glib::GUnique<char> message(value ? jsc_value_to_json(value, 0) : nullptr);
  std::string url = self->url();
  auto answer =
      answer_invoke_message(message ? message.get() : "", self->label_, url, self->app_->config_.command_handler);
  if (!answer) {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
    return TRUE;
  }
  glib::GRef<JSCValue> result =
      glib::adopt_gref(jsc_value_new_from_json(jsc_value_get_context(value), answer->c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

}  // namespace shell
