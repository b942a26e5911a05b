#include "app/tray_setup.hpp"

#include "app/autostart.hpp"
#include "app/first_run_autostart.hpp"
#include "app/tray_jobs.hpp"
#include "app/tray_menu.hpp"
#include "core/identity.hpp"
#include "core/log.hpp"
#include "core/threads.hpp"
#include "shell/application.hpp"

namespace lumva {
namespace {

// The default window icon as straight RGBA rows; none when it is not 8-bit RGB(A).
std::optional<std::vector<unsigned char>> rgba_pixels(GdkPixbuf* pixbuf) {
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return std::nullopt;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width <= 0 || height <= 0 || channels != (alpha ? 4 : 3)) return std::nullopt;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<unsigned char> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guint8* row = source + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guint8* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      pixels.insert(pixels.end(), {p[0], p[1], p[2], alpha ? p[3] : guint8(255)});
    }
  }
  return pixels;
}

}  // namespace

glib::Result<> setup_tray(const AppHandle& app) {
  if (!app.shell) return std::unexpected(glib::Error{"the tray needs the window shell"});

  auto menu = shell::TrayMenu::create(tray_menu_entries(autostart_enabled()));
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto autostart_item = (*menu)->check_item(AUTOSTART_ITEM_ID);
  if (!autostart_item) return std::unexpected(glib::Error{"the menu has no autostart item"});

  spawn_detached("first run autostart", [app, item = *autostart_item] { first_run_autostart_job(app, item); });

  auto tray = std::make_shared<Tray>();
  tray->menu = *menu;
  GdkPixbuf* window_icon = app.shell->window_icon();
  auto pixels = window_icon ? rgba_pixels(window_icon) : std::nullopt;
  if (!pixels) return std::unexpected(glib::Error{"bundle icon present"});
  tray->icon_pixels = std::move(*pixels);

  // The handlers live inside the shell's own state: holding the application only
  // weakly keeps that from becoming a cycle.
  std::weak_ptr<shell::Application> shell_app = app.shell;
  auto handle = [state = app.state, shell_app] { return AppHandle{state, shell_app.lock()}; };

  shell::TrayOptions options;
  options.id = "main";
  options.application_id = APP_IDENTIFIER;
  options.icon = {gdk_pixbuf_get_width(window_icon), gdk_pixbuf_get_height(window_icon), tray->icon_pixels};
  options.tooltip = PRODUCT_NAME;
  options.menu = tray->menu;
  options.menu_on_left_click = false;
  options.on_menu = [handle, item = *autostart_item](const std::string& id) {
    AppHandle app = handle();
    if (app.shell) on_tray_menu(app, id, item);
  };
  options.on_icon = [handle](const shell::TrayIconEvent& event) {
    AppHandle app = handle();
    if (app.shell) on_tray_icon(app, event);
  };
  auto icon = shell::TrayIcon::create(std::move(options));
  if (!icon) return std::unexpected(std::move(icon.error()));
  tray->icon = std::move(*icon);
  app.shell->manage<Tray>(std::move(tray));

  log_line("tray built");
  return {};
}

void take_down_tray(shell::Application& app) {
  if (auto tray = app.state<Tray>()) tray->icon.reset();
}

}  // namespace lumva
