#include "app/main_window.hpp"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "app/device_changed.hpp"
#include "app/handle.hpp"
#include "app/page_permissions.hpp"
#include "app/pairing.hpp"
#include "app/start_page_retry.hpp"
#include "core/identity.hpp"
#include "core/service_url.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"
#include "core/url.hpp"
#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"
#include "linux/dbus.hpp"
#include "linux/open_uri.hpp"
#include "service/contract.hpp"
#include "shell/application.hpp"
#include "shell/window.hpp"

namespace lumva {
namespace {

// Resolves once the page has drawn a frame: the second animation frame comes only
// after the first one was handed on for the screen. A hidden page draws nothing and
// has nothing to show, so it goes on at once, and so does a page hidden meanwhile.
constexpr const char* AFTER_FIRST_FRAME =
    "if (document.visibilityState !== 'visible') return;"
    "await new Promise(done => {"
    "  document.addEventListener('visibilitychange', done, {once: true});"
    "  requestAnimationFrame(() => requestAnimationFrame(done));"
    "});";

struct PendingStart {
  std::string start_page;
  std::string shown;  // the page on screen when the wait began
};

constexpr const char* LOADING_PAGE = "index.html";

// The start page goes through the view's retry when it has one.
void load_start_page_in(WebKitWebView* view, const std::string& start_page) {
  if (StartPageRetry* retry = StartPageRetry::of(view)) {
    retry->load(start_page);
  } else {
    webkit_web_view_load_uri(view, start_page.c_str());
  }
}

// The loading page is only the first content: back on it, nothing would ever replace it.
bool returns_to_loading_page(shell::Window& window, const std::string& url) {
  if (url != window.application().local_url(LOADING_PAGE)) return false;
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(window.web_view()));
  if (!current) return false;
  const char* shown = webkit_back_forward_list_item_get_uri(current);
  return !shown || url != shown;
}

std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void load_once_drawn(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingStart> pending(static_cast<PendingStart*>(data));
  auto* view = WEBKIT_WEB_VIEW(source);
  // A failed wait (a page without scripts, a lost web process) still loads the start page.
  glib::GErrorOut error;
  glib::GRef<JSCValue> ignored =
      glib::adopt_gref(webkit_web_view_call_async_javascript_function_finish(view, result, error.out()));
  // The window is gone, or another page (pairing's connect page) took the view meanwhile.
  if (!gtk_widget_get_parent(GTK_WIDGET(view))) return;
  if (view_uri(view) != pending->shown) return;
  load_start_page_in(view, pending->start_page);
}

// A load that starts before the loading page reached the screen freezes the view on
// nothing until the start page has drawn itself: the start page waits for that frame.
void load_after_first_frame(WebKitWebView* view, const std::string& start_page) {
  webkit_web_view_call_async_javascript_function(view, AFTER_FIRST_FRAME, -1, nullptr, nullptr, nullptr, nullptr,
                                                 load_once_drawn, new PendingStart{start_page, view_uri(view)});
}

void load_after_loading_page(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::string start = static_cast<PendingStart*>(data)->start_page;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(load_after_loading_page), data);
  load_after_first_frame(view, start);
}

bool tray_host_present() {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  if (!bus) return false;
  auto reply = desktop::dbus_call(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", TRAY_HOST_BUS_NAME));
  if (!reply || !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE_TUPLE) || g_variant_n_children(reply->get()) < 1) {
    return false;
  }
  auto first = glib::adopt_gref(g_variant_get_child_value(reply->get(), 0));
  return g_variant_is_of_type(first.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(first.get());
}

}  // namespace

std::string start_url() {
  const char* custom = std::getenv("LUMVA_DESKTOP_URL");
  if (custom && g_utf8_validate(custom, -1, nullptr)) return custom;
  return service_url(PATH_LAUNCH);
}

bool is_service_origin(std::string_view url) { return same_origin(url, service_base_url()); }

shell::WindowOptions main_window_options() {
  shell::WindowOptions options;
  options.label = std::string(MAIN_WINDOW_LABEL);
  options.content = shell::LocalPage{LOADING_PAGE};
  options.title = PRODUCT_NAME;
  options.inner_size = {1200, 820};
  options.min_inner_size = shell::Size{420, 560};
  options.maximized = true;
  options.visible = false;
  options.history_in_context_menu = false;
  // The hooks find the state through the window's application, so the window holds no
  // reference that would keep the application alive.
  options.on_navigation = [](shell::Window& window, const std::string& url) {
    if (returns_to_loading_page(window, url)) return shell::NavigationAnswer::Deny;
    return on_main_navigation(app_handle(window.application()), url) ? shell::NavigationAnswer::Allow
                                                                     : shell::NavigationAnswer::Deny;
  };
  options.on_page_load = [](shell::Window& window, const std::string& url, shell::PageLoadEvent event) {
    on_page_load(app_handle(window.application()), window, url, event);
  };
  options.on_new_window = [](shell::Window&, const std::string& url) { on_new_window(url); };
  return options;
}

void configure_main_webview(const AppHandle& app, shell::Window& window, const std::string& start_page) {
  configure_main_webview(app, window, start_page, main_loop_retry_timer());
}

void configure_main_webview(const AppHandle& app, shell::Window& window, const std::string& start_page,
                            std::unique_ptr<RetryTimer> retry_timer) {
  WebKitWebView* view = window.web_view();
  if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
    const char* agent = webkit_settings_get_user_agent(settings);
    std::string combined = std::string(agent ? agent : "") + " " + USER_AGENT;
    webkit_settings_set_user_agent(settings, combined.c_str());
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
  }
  connect_permission_requests(app, view);
  // The page learns the device id anew whenever pairing or unpairing changes it.
  watch_device(app, [weak = WeakAppHandle(app)] { on_device_changed(weak.lock()); });
  StartPageRetry::attach(view, std::move(retry_timer));
  // A load started while the loading page is still on its way would cancel it, and the
  // window would stay blank until the start page answers: let the loading page finish.
  if (webkit_web_view_is_loading(view)) {
    glib::SignalConnection::connect_owned(view, "load-changed", G_CALLBACK(load_after_loading_page),
                                          std::make_unique<PendingStart>(PendingStart{start_page, {}}))
        .end_with_instance();
    return;
  }
  load_after_first_frame(view, start_page);
}

void on_page_load(const AppHandle& app, shell::Window& window, const std::string& url, shell::PageLoadEvent event) {
  if (event == shell::PageLoadEvent::Finished && is_service_origin(url)) inject_pc_marker(app, window);
}

std::string pc_marker_value(std::string_view device_id) {
  std::string value;
  for (char c : device_id) {
    if (g_ascii_isalnum(c) || c == '_') value += c;
  }
  return value;
}

std::string pc_marker_script(std::string_view device_id) {
  return "window.__LUMVA_DESKTOP_PC__ = '" + pc_marker_value(device_id) + "';";
}

void inject_pc_marker(const AppHandle& app, shell::Window& window) {
  std::string device_id;
  if (app.state) {
    // Only the copy happens under the lock; the script runs after it is released.
    if (auto device = app.state->device.read(); device && *device) device_id = (*device)->device_id;
  }
  window.evaluate_script(pc_marker_script(device_id));
}

MainNavigation classify_main_navigation(std::string_view url) {
  if (!is_service_origin(url)) return MainNavigation::Proceed;
  auto parsed = parse_url(url);
  if (!parsed || parsed->path != PATH_CONNECT_PAGE) return MainNavigation::Proceed;
  bool start = false;
  for (const auto& [key, value] : form_urlencoded_pairs(parsed->query.value_or(""))) {
    // The connect page that pairing loads itself carries the code: let it through.
    if (key == "code") return MainNavigation::Proceed;
    if (key == "start" && value == "1") start = true;
  }
  return start ? MainNavigation::StartPairing : MainNavigation::Proceed;
}

bool on_main_navigation(const AppHandle& app, std::string_view url) {
  if (classify_main_navigation(url) == MainNavigation::Proceed) return true;
  spawn_detached("pairing", [app] { start_pairing(app, PairingFeedback::Dialogs); });
  return false;
}

void on_new_window(std::string_view url) {
  auto parsed = parse_url(url);
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https")) {
    (void)desktop::open_uri(std::string(url));
  }
}

void on_window_event(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested || window.label() != MAIN_WINDOW_LABEL) return;
  event.prevent_close();
  if (tray_host_present()) {
    window.hide();
  } else {
    window.minimize();
  }
}

void show_main_window(const AppHandle& app) {
  if (!app.shell) return;
  app.shell->with_window(std::string(MAIN_WINDOW_LABEL), [](shell::Window& window) {
    window.unminimize();
    window.show();
    window.focus();
    if (StartPageRetry* retry = StartPageRetry::of(window.web_view())) retry->window_shown();
  });
}

void load_start_page(const AppHandle& app) {
  if (!app.shell) return;
  std::string url = start_url();
  if (!parse_url(url)) return;
  app.shell->with_window(std::string(MAIN_WINDOW_LABEL),
                         [url](shell::Window& window) { load_start_page_in(window.web_view(), url); });
}

GtkWindow* visible_main_window(const AppHandle& app) {
  if (!app.shell) return nullptr;
  shell::Window* main = app.shell->window(MAIN_WINDOW_LABEL);
  // Anything unknown counts as not visible.
  if (!main || main->is_destroyed() || !main->is_visible() || main->is_minimized()) return nullptr;
  return main->gtk_window();
}

}  // namespace lumva
