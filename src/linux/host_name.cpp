#include "linux/host_name.hpp"

#include <glib.h>

#include "linux/utf8.hpp"

namespace desktop {

std::string host_name_or_fallback(std::string_view raw) {
  const std::string text = decode_utf8_lossy(raw);
  if (trim_white_space(text).empty()) return "PC";
  return std::string(raw);
}

std::string host_name() {
  const char* name = g_get_host_name();
  return host_name_or_fallback(name ? name : "");
}

}  // namespace desktop
