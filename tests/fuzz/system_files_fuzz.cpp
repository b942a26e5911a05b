// Feeds arbitrary bytes to the readers of system files (os-release, meminfo,
// uptime, the one-number files of /sys) as the program reads them: from a file
// through the small-file reader, then parsed. Besides not crashing, each answer
// must come from the text.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "actions/system/system_info.hpp"
#include "linux/decimal.hpp"
#include "linux/text_file.hpp"
#include "linux/utf8.hpp"

namespace fs = std::filesystem;

namespace {

fs::path file;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_lines(std::string_view text) {
  std::size_t total = 0;
  const auto lines = lumva::text_lines(text);
  for (const std::string_view line : lines) {
    check(line.find('\n') == std::string_view::npos, "line holds a line break");
    total += line.size();
  }
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  check(total + breaks == text.size(), "lines lose or add bytes");
}

void check_os_release(std::string_view text, std::string_view key) {
  const auto value = lumva::os_release_value(text, key);
  if (!value) return;
  check(value->find('\n') == std::string::npos, "value spans lines");
  check(value->empty() || (value->front() != '"' && value->back() != '"'), "outer quotes kept");
  check(text.find(*value) != std::string_view::npos, "value not taken from the text");
}

void check_meminfo(std::string_view text, std::string_view key) {
  const auto value = lumva::meminfo_value(text, key);
  if (value) check(text.find(std::to_string(*value)) != std::string_view::npos, "number not in the text");
}

void check_uptime(std::string_view text) {
  const auto hours = lumva::uptime_hours_of(text);
  if (!hours) return;
  std::size_t start = text.find_first_not_of(" \t\n\r\v\f");
  check(start != std::string_view::npos && is_digit(text[start]), "uptime without a leading digit");
  std::size_t end = start;
  while (end < text.size() && is_digit(text[end])) ++end;
  std::string_view whole = text.substr(start, end - start);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.size() <= 18)
    check(*hours == std::stoull(std::string(whole)) / 3600, "hours not of the whole seconds");
  else
    check(*hours >= 277'777'777'777'777u, "long number read as few hours");
}

void check_number_file(std::string_view text) {
  const auto value = desktop::parse_decimal_u32(text);
  if (!value) return;
  const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  check(!digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit), "number read from other text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "system-files-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  static const fs::path root = pattern;
  file = root / "file";
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
  const auto text = desktop::read_text_trimmed(file);
  check(text.has_value() == desktop::is_valid_utf8(bytes), "valid text refused or invalid text taken");
  if (!text) return 0;
  check(*text == desktop::trim_white_space(bytes), "text not trimmed as read");

  check_lines(*text);
  for (const std::string_view key : {"PRETTY_NAME", "ENABLED"}) check_os_release(*text, key);
  for (const std::string_view key : {"MemTotal", "MemAvailable"}) check_meminfo(*text, key);
  check_uptime(*text);
  check_number_file(*text);
  return 0;
}
