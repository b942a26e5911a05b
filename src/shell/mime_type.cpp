#include "shell/mime_type.hpp"

#include <array>
#include <utility>

namespace shell {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> MIME_TYPES{{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
}};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view mime_type_for_path(std::string_view path) {
  for (const auto& [extension, type] : MIME_TYPES) {
    if (ends_with_ignoring_case(path, extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace shell
