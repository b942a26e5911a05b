#include "actions/sanitize_file_name.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

#include "actions/text_utf8.hpp"
#include "actions/unique_name.hpp"
#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

// NAME_MAX of Linux file systems.
constexpr std::size_t NAME_MAX_BYTES = 255;
static_assert(FILE_NAME_MAX_BYTES + NAME_NUMBER_MAX_BYTES + PART_FILE_SUFFIX.size() == NAME_MAX_BYTES);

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

// No white space at the ends, no dot or blank at the end, no reserved stem.
std::string tidy(std::string_view text) {
  std::string name(desktop::trim_white_space(text));
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (is_reserved(name)) name = "_" + name;
  return name;
}

// The longest start of well-formed `text` within `bytes`, ending on a character boundary.
std::string_view first_bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Shortens the stem so that the extension (from the last dot on) survives, unless
// the extension alone would take more than half of the room.
std::string fit_bytes(std::string_view name) {
  if (name.size() <= FILE_NAME_MAX_BYTES) return std::string(name);
  const std::size_t dot = name.rfind('.');
  std::string_view extension;
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot <= FILE_NAME_MAX_BYTES / 2)
    extension = name.substr(dot);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return std::string(first_bytes(stem, FILE_NAME_MAX_BYTES - extension.size())) + std::string(extension);
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  const std::string whole = desktop::decode_utf8_lossy(text);
  const std::size_t separator = whole.find_last_of("/\\");
  std::string name = separator == std::string::npos ? whole : whole.substr(separator + 1);
  std::replace_if(name.begin(), name.end(), is_forbidden, '_');
  name = tidy(name);
  if (name.empty()) return std::string(DEFAULT_FILE_NAME);
  const std::string cut = fit_bytes(first_chars(name, FILE_NAME_MAX_CHARS));
  if (cut == name) return name;
  // A cut can end the name in white space or a dot again.
  name = tidy(cut);
  return name.empty() ? std::string(DEFAULT_FILE_NAME) : name;
}

}  // namespace lumva
