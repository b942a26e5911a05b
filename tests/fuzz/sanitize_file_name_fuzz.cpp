// Runs sanitize_file_name on any bytes. The name must be one well-formed name that a
// Linux file system takes even with the longest number and part suffix the
// program appends, and the sanitizer never makes a hidden name of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/sanitize_file_name.hpp"
#include "actions/text_utf8.hpp"
#include "actions/unique_name.hpp"
#include "linux/utf8.hpp"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// The last part of the text after its last separator, as a user would see it.
std::string_view last_part(std::string_view text) {
  const std::size_t separator = text.find_last_of("/\\");
  return separator == std::string_view::npos ? text : text.substr(separator + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string name = lumva::sanitize_file_name(text);

  check(!name.empty());
  check(desktop::is_valid_utf8(name));
  for (const char ch : name) {
    check(static_cast<unsigned char>(ch) >= 32);
    check(std::string_view("/\\<>:\"|?*").find(ch) == std::string_view::npos);
  }
  check(name.back() != '.' && name.back() != ' ');
  check(lumva::char_count(name) <= lumva::FILE_NAME_MAX_CHARS);
  check(name.size() <= lumva::FILE_NAME_MAX_BYTES);
  check(name.size() + lumva::NAME_NUMBER_MAX_BYTES + lumva::PART_FILE_SUFFIX.size() <= 255);

  // A leading dot only comes from the text itself; callers refuse such names.
  if (name.front() == '.') {
    const std::string whole = desktop::decode_utf8_lossy(text);
    check(desktop::trim_white_space(last_part(whole)).starts_with('.'));
  }
  return 0;
}
