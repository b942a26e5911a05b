#pragma once

// The main window: the embedded loading page, then the service's web application, and
// the small contract between the program and that page.

#include <memory>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "shell/window_event.hpp"
#include "shell/window_options.hpp"

typedef struct _GtkWindow GtkWindow;

namespace shell {
class Window;
}

namespace lumva {

class RetryTimer;

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
// Present on the session bus when a tray host can show the tray icon.
inline constexpr const char* TRAY_HOST_BUS_NAME = "org.kde.StatusNotifierWatcher";

// The page the main web view loads first: LUMVA_DESKTOP_URL, else the service's "/launch".
std::string start_url();

// Whether `url` has the origin of the service base URL (scheme, host, port).
bool is_service_origin(std::string_view url);

// The main window as setup builds it: hidden, maximized, showing the loading page, with
// the navigation, page-load and new-window hooks below attached. Once left, the
// loading page is never navigated to again, and the context menu offers no Back and
// Forward.
shell::WindowOptions main_window_options();

// Sets the user agent and media settings of the main view, connects its permission
// requests and loads `start_page` unchanged, once the loading page has finished
// loading and is on the screen (at once when the window is hidden), so that page shows
// until the start page replaces it. A start page that fails to load is tried again
// (see StartPageRetry), its waits kept by `retry_timer`. GUI thread, once.
void configure_main_webview(const AppHandle& app, shell::Window& window, const std::string& start_page);
void configure_main_webview(const AppHandle& app, shell::Window& window, const std::string& start_page,
                            std::unique_ptr<RetryTimer> retry_timer);

// A finished load on the service origin gets the PC marker.
void on_page_load(const AppHandle& app, shell::Window& window, const std::string& url, shell::PageLoadEvent event);

// The device id reduced to ASCII letters, digits and "_", safe between single quotes.
std::string pc_marker_value(std::string_view device_id);
// "window.__LUMVA_DESKTOP_PC__ = '<value>';"
std::string pc_marker_script(std::string_view device_id);
// Tells the page in `window` the stored device id (empty when not paired). GUI thread.
void inject_pc_marker(const AppHandle& app, shell::Window& window);

enum class MainNavigation { Proceed, StartPairing };
// The pairing navigation: "/pc/connect" on the service origin with start=1 and no code.
MainNavigation classify_main_navigation(std::string_view url);
// True lets the navigation proceed; a pairing navigation starts pairing on a thread of
// its own and is cancelled.
bool on_main_navigation(const AppHandle& app, std::string_view url);

// Never opens a window; http and https addresses go to the default browser.
void on_new_window(std::string_view url);

// A close request of the main window hides it when a tray host is on the session bus,
// and minimizes it otherwise. Every other event takes its normal course.
void on_window_event(shell::Window& window, shell::WindowEvent& event);

// Brings the main window to the front, and a start page that failed gets its next
// try; any thread, returns at once.
void show_main_window(const AppHandle& app);

// The main window's GTK window while a dialog may sit on it: shown and not
// minimized; null otherwise. GUI thread.
GtkWindow* visible_main_window(const AppHandle& app);

// Navigates the main web view to the start page when it parses as a URL; any thread,
// returns at once.
void load_start_page(const AppHandle& app);

}  // namespace lumva
