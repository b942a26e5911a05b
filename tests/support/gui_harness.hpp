#pragma once

// Helpers for tests that run a real GTK main loop and real WebKit views (under Xvfb
// and a private session bus, see run-session.sh). Every wait has a deadline.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/application.hpp"

namespace support {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds GUI_WAIT = 20s;

// The process's one application, built from `config` on this thread; a failure fails
// the current test and gives null.
std::shared_ptr<shell::Application> create_app(shell::AppConfig config);

// Iterates the default main context until `done` holds or `timeout` passed; true when
// `done` held. Call it on the GUI thread.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = GUI_WAIT);
// Handles what is pending now, without waiting.
void spin_pending();

// Until the view is not loading and shows `url` (any URL when empty).
bool wait_for_load(WebKitWebView* view, std::string_view url = {}, std::chrono::milliseconds timeout = GUI_WAIT);

// Evaluates `script` in the page; its value as JSON text, or the error message.
std::expected<std::string, std::string> eval_js(WebKitWebView* view, const std::string& script,
                                                std::chrono::milliseconds timeout = GUI_WAIT);
// Runs `body` as the body of an async function (so it may `await`); the JSON text of
// what it returns, or the message it rejected with.
std::expected<std::string, std::string> call_js_async(WebKitWebView* view, const std::string& body,
                                                      std::chrono::milliseconds timeout = GUI_WAIT);

// $LUMVA_ARTIFACTS_DIR, else <build>/artifacts, else ./artifacts; created on demand.
std::filesystem::path artifacts_dir();
// The window's on-screen pixels (it must be mapped) as <artifacts>/<name>.png.
std::expected<std::filesystem::path, std::string> save_window_png(GtkWidget* window, const std::string& name);
// The whole screen through ImageMagick's `import -window root`.
std::expected<std::filesystem::path, std::string> save_screen_png(const std::string& name);
// The colour (0xRRGGBB) of one pixel of the window's on-screen image.
std::optional<unsigned> window_pixel(GtkWidget* window, int x, int y);

// Open message dialogs, top-level and of any origin (the shell's or the program's).
struct DialogInfo {
  GtkMessageDialog* dialog = nullptr;
  std::string title;
  std::string text;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  std::vector<std::string> buttons;  // labels, in their order
  bool has_parent = false;
  bool visible = false;
};
std::vector<DialogInfo> message_dialogs();
// The first visible message dialog, once there is one.
std::optional<DialogInfo> wait_for_message_dialog(std::chrono::milliseconds timeout = GUI_WAIT);
// The button labelled `label`; null when there is none.
GtkWidget* dialog_button(GtkMessageDialog* dialog, std::string_view label);
// Clicks the button labelled `label`; false when there is none.
bool click_dialog_button(GtkMessageDialog* dialog, std::string_view label);
// Closes the dialog as its title-bar button does (a delete event).
void close_dialog_window(GtkMessageDialog* dialog);
// Presses Escape in the dialog: a key event through GTK's own event dispatch.
bool press_escape(GtkMessageDialog* dialog);

}  // namespace support
