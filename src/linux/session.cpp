#include "linux/session.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace desktop {
namespace {

// A variable that is unset or not valid Unicode counts as absent.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

bool is_wayland() {
  if (auto type = env_text("XDG_SESSION_TYPE")) {
    if (g_ascii_strcasecmp(type->c_str(), "wayland") == 0) return true;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display;
}

std::vector<std::string> desktop_names() {
  const std::string value = env_text("XDG_CURRENT_DESKTOP").value_or("");
  std::vector<std::string> names;
  std::string_view rest = value;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view piece = trim_white_space(rest.substr(0, colon));
    if (!piece.empty()) {
      glib::GUnique<char> lower(g_utf8_strdown(piece.data(), static_cast<gssize>(piece.size())));
      if (lower && *lower) names.emplace_back(lower.get());
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return names;
}

bool is_kde() {
  const auto names = desktop_names();
  return std::find(names.begin(), names.end(), "kde") != names.end();
}

bool is_appimage() { return std::getenv("APPDIR") != nullptr || std::getenv("APPIMAGE") != nullptr; }

}  // namespace desktop
