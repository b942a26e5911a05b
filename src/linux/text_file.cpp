#include "linux/text_file.hpp"

#include "linux/file_bytes.hpp"
#include "linux/utf8.hpp"

namespace desktop {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  const auto bytes = read_bytes(path, SMALL_FILE_MAX_BYTES);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> read_text_trimmed(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  return std::string(trim_white_space(*text));
}

}  // namespace desktop
