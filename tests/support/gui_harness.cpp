#include "support/gui_harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "glib/gref.hpp"

namespace support {

using glib::GRef;

namespace {

// Both script calls of the view end with a finish function of this one shape.
using JsFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

struct JsOutcome {
  JsFinish finish = nullptr;
  bool finished = false;
  std::expected<std::string, std::string> value = std::unexpected(std::string("not finished"));
};

void js_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<JsOutcome>> held(static_cast<std::shared_ptr<JsOutcome>*>(data));
  JsOutcome& outcome = **held;
  glib::GErrorOut error;
  auto value = glib::adopt_gref(outcome.finish(WEBKIT_WEB_VIEW(source), result, error.out()));
  if (value) {
    glib::GUnique<char> json(jsc_value_to_json(value.get(), 0));
    outcome.value = std::string(json ? json.get() : "null");
  } else {
    outcome.value = std::unexpected(std::string(error ? error.message() : "no value"));
  }
  outcome.finished = true;
}

// `start` begins the call with js_finished and the data it is handed.
template <typename Start>
std::expected<std::string, std::string> run_js(JsFinish finish, Start start, std::chrono::milliseconds timeout) {
  auto outcome = std::make_shared<JsOutcome>();
  outcome->finish = finish;
  // The outcome is shared with the callback, which may come after a timed-out wait.
  start(new std::shared_ptr<JsOutcome>(outcome));
  if (!spin_until([&] { return outcome->finished; }, timeout)) {
    return std::unexpected(std::string("script timed out"));
  }
  return outcome->value;
}

}  // namespace

std::shared_ptr<shell::Application> create_app(shell::AppConfig config) {
  auto created = shell::Application::create(std::move(config));
  if (!created) {
    ADD_FAILURE() << created.error().cause;
    return nullptr;
  }
  return *created;
}

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A ticking source wakes the blocking iteration, so the deadline is seen in time.
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

void spin_pending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

bool wait_for_load(WebKitWebView* view, std::string_view url, std::chrono::milliseconds timeout) {
  return spin_until(
      [&] {
        if (webkit_web_view_is_loading(view)) return false;
        const char* current = webkit_web_view_get_uri(view);
        if (!current) return false;
        return url.empty() || url == current;
      },
      timeout);
}

std::expected<std::string, std::string> eval_js(WebKitWebView* view, const std::string& script,
                                                std::chrono::milliseconds timeout) {
  return run_js(
      webkit_web_view_evaluate_javascript_finish,
      [&](gpointer data) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, js_finished, data);
      },
      timeout);
}

std::expected<std::string, std::string> call_js_async(WebKitWebView* view, const std::string& body,
                                                      std::chrono::milliseconds timeout) {
  return run_js(
      webkit_web_view_call_async_javascript_function_finish,
      [&](gpointer data) {
        webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                       nullptr, nullptr, nullptr, js_finished, data);
      },
      timeout);
}

std::filesystem::path artifacts_dir() {
  std::filesystem::path dir;
  if (const char* explicit_dir = std::getenv("LUMVA_ARTIFACTS_DIR"); explicit_dir && *explicit_dir) {
    dir = explicit_dir;
  } else if (const char* build = std::getenv("LUMVA_BUILD_DIR"); build && *build) {
    dir = std::filesystem::path(build) / "artifacts";
  } else {
    dir = "artifacts";
  }
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

namespace {

glib::GRef<GdkPixbuf> window_pixbuf(GtkWidget* window, int x, int y, int width, int height) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !gtk_widget_get_mapped(window)) return {};
  return glib::adopt_gref(gdk_pixbuf_get_from_window(gdk, x, y, width, height));
}

}  // namespace

std::expected<std::filesystem::path, std::string> save_window_png(GtkWidget* window, const std::string& name) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return std::unexpected(std::string("the window is not realized"));
  auto pixbuf = window_pixbuf(window, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk));
  if (!pixbuf) return std::unexpected(std::string("cannot read the window's pixels"));
  auto path = artifacts_dir() / (name + ".png");
  glib::GErrorOut error;
  if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", error.out(), nullptr)) {
    return std::unexpected(std::string(error.message()));
  }
  return path;
}

std::optional<unsigned> window_pixel(GtkWidget* window, int x, int y) {
  auto pixbuf = window_pixbuf(window, x, y, 1, 1);
  if (!pixbuf) return std::nullopt;
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf.get());
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[2]);
}

std::expected<std::filesystem::path, std::string> save_screen_png(const std::string& name) {
  auto path = artifacts_dir() / (name + ".png");
  glib::GErrorOut error;
  const char* argv[] = {"/usr/bin/import", "-window", "root", path.c_str(), nullptr};
  glib::GRef<GSubprocess> process =
      glib::adopt_gref(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_SILENCE, error.out()));
  if (!process) return std::unexpected(std::string(error.message()));
  bool done = false;
  g_subprocess_wait_async(
      process.get(), nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
  if (!spin_until([&] { return done; }, 20s)) {
    g_subprocess_force_exit(process.get());
    spin_until([&] { return done; }, 5s);
    return std::unexpected(std::string("import did not finish"));
  }
  if (!g_subprocess_get_successful(process.get())) return std::unexpected(std::string("import failed"));
  return path;
}

std::vector<DialogInfo> message_dialogs() {
  std::vector<DialogInfo> found;
  glib::GUnique<GList> toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it; it = it->next) {
    if (!GTK_IS_MESSAGE_DIALOG(it->data)) continue;
    auto* dialog = GTK_MESSAGE_DIALOG(it->data);
    DialogInfo info;
    info.dialog = dialog;
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    info.title = title ? title : "";
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, "message-type", &info.type, nullptr);
    glib::GUnique<char> owned_text(text);
    info.text = text ? text : "";
    info.has_parent = gtk_window_get_transient_for(GTK_WINDOW(dialog)) != nullptr;
    info.visible = gtk_widget_get_visible(GTK_WIDGET(dialog));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    glib::GUnique<GList> children(gtk_container_get_children(GTK_CONTAINER(area)));
    for (GList* child = children.get(); child; child = child->next) {
      if (!GTK_IS_BUTTON(child->data)) continue;
      const char* label = gtk_button_get_label(GTK_BUTTON(child->data));
      info.buttons.emplace_back(label ? label : "");
    }
    found.push_back(std::move(info));
  }
  return found;
}

std::optional<DialogInfo> wait_for_message_dialog(std::chrono::milliseconds timeout) {
  std::optional<DialogInfo> seen;
  spin_until(
      [&] {
        for (auto& info : message_dialogs()) {
          if (info.visible) {
            seen = std::move(info);
            return true;
          }
        }
        return false;
      },
      timeout);
  return seen;
}

GtkWidget* dialog_button(GtkMessageDialog* dialog, std::string_view label) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
  G_GNUC_END_IGNORE_DEPRECATIONS
  glib::GUnique<GList> children(gtk_container_get_children(GTK_CONTAINER(area)));
  for (GList* child = children.get(); child; child = child->next) {
    if (!GTK_IS_BUTTON(child->data)) continue;
    const char* text = gtk_button_get_label(GTK_BUTTON(child->data));
    if (text && label == text) return GTK_WIDGET(child->data);
  }
  return nullptr;
}

bool click_dialog_button(GtkMessageDialog* dialog, std::string_view label) {
  GtkWidget* button = dialog_button(dialog, label);
  if (!button) return false;
  gtk_button_clicked(GTK_BUTTON(button));
  return true;
}

void close_dialog_window(GtkMessageDialog* dialog) { gtk_window_close(GTK_WINDOW(dialog)); }

bool press_escape(GtkMessageDialog* dialog) {
  GtkWidget* widget = GTK_WIDGET(dialog);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return false;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkKeymapKey* keys = nullptr;
  int n_keys = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Escape, &keys, &n_keys) ||
      n_keys == 0) {
    return false;
  }
  guint16 keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  // Through GTK's own event dispatch, as a key the X server delivered would come.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = 0;
    event->key.keyval = GDK_KEY_Escape;
    event->key.hardware_keycode = keycode;
    event->key.group = 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return true;
}

}  // namespace support
