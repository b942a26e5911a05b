#pragma once

// One top-level window hosting one WebKit view, found by its label. Every member is
// for the GUI thread; other threads reach a window with `Application::with_window`.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "glib/error.hpp"
#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"
#include "shell/window_options.hpp"
#include "shell/window_state_file.hpp"

namespace shell {

class Application;

struct HttpHeader {
  std::string name;
  std::string value;
};

// The JSON text of a script's value ("null" for undefined), or the error message.
using ScriptResult = std::expected<std::string, std::string>;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  Application& application() const { return *app_; }

  // For the program's own configuration of the view (user agent, settings,
  // permission requests) and of the window.
  WebKitWebView* web_view() const { return view_.get(); }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }

  // Loads `uri`, sending `headers` with the request where the scheme has headers.
  void load_uri(const std::string& uri, std::span<const HttpHeader> headers = {});
  // Runs `script` in the page; errors are dropped.
  void evaluate_script(const std::string& script);
  // Runs `script` in the page and hands its value (or error) to `done` on the GUI thread.
  void evaluate_script(const std::string& script, std::function<void(ScriptResult)> done);
  // The view's current URL; empty before the first load.
  std::string url() const;

  void show();
  void hide();
  void minimize();
  // On Wayland a compositor never gives a minimized window back and never tells it
  // was minimized: a shown window without the focus is mapped anew instead.
  void unminimize();
  void focus();
  void set_title(const std::string& title);
  // Asks to close, as the window's close button does: the window-event handler sees
  // CloseRequested and may keep the window open.
  void close();

  bool is_visible() const;
  bool is_minimized() const { return minimized_; }
  bool is_maximized() const { return maximized_; }
  bool is_fullscreen() const { return fullscreen_; }
  bool is_destroyed() const { return destroyed_; }
  // Whether the window was ever on screen; a window that never was has no state of its
  // own to save.
  bool was_shown() const { return shown_; }

  // The state the window-state file keeps for this window: normal size and position
  // (as they were before maximizing), maximized, decorations and fullscreen.
  SavedWindowState saved_state() const;

 private:
  friend class Application;
  Window(Application& app, WindowOptions options);
  glib::Result<> build();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_invoke(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  void remember_normal_geometry();
  bool on_wayland() const;
  // Ties `handler` to a signal of `instance` with this window as its data.
  void connect(gpointer instance, const char* signal, GCallback handler);
  void disconnect_all();

  Application* app_;
  std::string label_;
  WindowOptions options_;
  glib::GRef<GtkWidget> window_;
  glib::GRef<WebKitWebView> view_;
  glib::GRef<WebKitUserContentManager> content_manager_;
  // Every handler whose data is this window.
  std::vector<glib::SignalConnection> connections_;
  std::string pending_url_;  // the navigation last let through, until its load starts
  SavedWindowState normal_;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool minimized_ = false;
  bool destroyed_ = false;
  bool shown_ = false;
};

}  // namespace shell
