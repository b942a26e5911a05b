#include "app/permissions_page.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_kinds.hpp"
#include "app/permissions_view.hpp"
#include "core/language.hpp"
#include "core/store.hpp"
#include "glib/gref.hpp"
#include "shell/application.hpp"
#include "shell/gui_thread.hpp"

namespace lumva {
namespace {

constexpr std::string_view NOT_ALLOWED = "not allowed";
constexpr std::string_view INVALID = "invalid";

bool is_mode(std::string_view mode) { return mode == MODE_ALWAYS || mode == MODE_ASK || mode == MODE_OFF; }

bool from_permissions_page(const AppHandle& app, const shell::InvokeCall& call) {
  return app.shell && is_permissions_page(call.window_label, call.url, app.shell->local_scheme());
}

shell::InvokeResult refuse(std::string_view error) { return std::unexpected(std::string(error)); }

shell::InvokeResult permissions_set(const AppHandle& app, const shell::InvokeCall& call) {
  // The arguments are checked before the caller, as the shell's own commands do.
  auto kind = shell::string_arg(call, "kind");
  if (!kind) return std::unexpected(kind.error());
  auto mode = shell::string_arg(call, "mode");
  if (!mode) return std::unexpected(mode.error());
  if (!from_permissions_page(app, call)) return refuse(NOT_ALLOWED);
  if (!is_action_kind(*kind) || !is_mode(*mode)) return refuse(INVALID);
  set_permission_mode(app, *kind, *mode);
  return permissions_view(app);
}

}  // namespace

bool is_permissions_page(std::string_view window_label, std::string_view url, std::string_view local_scheme) {
  if (window_label != PERMISSIONS_WINDOW_LABEL || url.empty() || local_scheme.empty()) return false;
  std::string text(url);
  glib::GUnique<char> scheme(g_uri_parse_scheme(text.c_str()));
  return scheme && g_ascii_strcasecmp(scheme.get(), std::string(local_scheme).c_str()) == 0;
}

void open_permissions_window(const AppHandle& app) {
  if (!app.shell) return;
  if (!shell::is_gui_thread()) {
    shell::post_to_gui([app] { open_permissions_window(app); });
    return;
  }
  if (shell::Window* window = app.shell->window(PERMISSIONS_WINDOW_LABEL)) {
    window->unminimize();
    window->show();
    window->focus();
    return;
  }
  shell::WindowOptions options;
  options.label = std::string(PERMISSIONS_WINDOW_LABEL);
  options.content = shell::LocalPage{"permissions.html"};
  options.title = tr("Lumva – Berechtigungen", "Lumva – Permissions");
  options.inner_size = {720, 820};
  options.min_inner_size = shell::Size{420, 480};
  // Nothing is said when the window cannot be built; the user can try again.
  (void)app.shell->create_window(std::move(options));
}

std::optional<shell::InvokeResult> handle_invoke(const AppHandle& app, const shell::InvokeCall& call) {
  if (call.command == "permissions_get") {
    if (!from_permissions_page(app, call)) return refuse(NOT_ALLOWED);
    return permissions_view(app);
  }
  if (call.command == "permissions_set") return permissions_set(app, call);
  if (call.command == "permissions_reset") {
    if (!from_permissions_page(app, call)) return refuse(NOT_ALLOWED);
    // The page asked the user before calling.
    save_permissions(app, {});
    return permissions_view(app);
  }
  return std::nullopt;
}

}  // namespace lumva
