#include "actions/sanitize_file_name.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "actions/text_utf8.hpp"
#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

// Device names Windows reserves whatever the extension; a file copied there would be unusable.
constexpr std::array<std::string_view, 22> RESERVED_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

bool is_forbidden(char ch) {
  return static_cast<unsigned char>(ch) < 32 || std::string_view("<>:\"|?*").find(ch) != std::string_view::npos;
}

std::string upper_full(std::string_view text) {
  const glib::GUnique<char> upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())));
  return upper ? std::string(upper.get()) : std::string();
}

bool is_reserved(std::string_view name) {
  const std::string stem = upper_full(name.substr(0, name.find('.')));
  return std::find(RESERVED_NAMES.begin(), RESERVED_NAMES.end(), stem) != RESERVED_NAMES.end();
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  const std::string whole = desktop::decode_utf8_lossy(text);
  const std::size_t separator = whole.find_last_of("/\\");
  std::string name = separator == std::string::npos ? whole : whole.substr(separator + 1);
  std::replace_if(name.begin(), name.end(), is_forbidden, '_');
  name = std::string(desktop::trim_white_space(name));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (is_reserved(name)) name = "_" + name;
  if (name.empty()) return std::string(DEFAULT_FILE_NAME);
  return std::string(first_chars(name, FILE_NAME_MAX_CHARS));
}

}  // namespace lumva
