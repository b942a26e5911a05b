#include "actions/file_names.hpp"

#include <glib.h>

#include <array>

#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

// Device names Windows reserves; a file called so cannot be opened there.
constexpr std::array<std::string_view, 22> RESERVED_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool is_forbidden(char c) {
  return static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
}

bool is_reserved_stem(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  const glib::GUnique<char> upper(g_utf8_strup(stem.data(), static_cast<gssize>(stem.size())));
  for (const std::string_view reserved : RESERVED_NAMES)
    if (reserved == upper.get()) return true;
  return false;
}

// The first `limit` characters of well-formed UTF-8.
std::string first_chars(std::string text, std::size_t limit) {
  const char* at = text.data();
  const char* end = at + text.size();
  for (std::size_t count = 0; at < end && count < limit; ++count) at = g_utf8_next_char(at);
  text.resize(static_cast<std::size_t>(at - text.data()));
  return text;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  const std::size_t separator = text.find_last_of("/\\");
  if (separator != std::string_view::npos) text.remove_prefix(separator + 1);

  std::string name = desktop::decode_utf8_lossy(text);
  for (char& c : name)
    if (is_forbidden(c)) c = '_';

  name = std::string(desktop::trim_white_space(name));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();

  if (is_reserved_stem(name)) name.insert(name.begin(), '_');
  if (name.empty()) return std::string(DEFAULT_FILE_NAME);
  return first_chars(std::move(name), FILE_NAME_MAX_CHARS);
}

}  // namespace lumva
