#include "linux/autostart_path.hpp"

#include <glib.h>

#include <cstdlib>

namespace desktop {
namespace {

// GLib's rule for the user configuration folder, applied at each call: GLib itself
// keeps the first answer for the life of the process.
std::filesystem::path user_config_dir() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return config;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : g_get_home_dir()) / ".config";
}

}  // namespace

std::filesystem::path autostart_file_path(std::string_view app_identifier) {
  return user_config_dir() / "autostart" / (std::string(app_identifier) + ".desktop");
}

}  // namespace desktop
