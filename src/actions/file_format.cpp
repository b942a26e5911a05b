#include "actions/file_format.hpp"

#include <algorithm>
#include <charconv>

namespace lumva {
namespace {

// Locale-independent and rounded exactly (half to even on the double's value),
// unlike printf, whose decimal point follows LC_NUMERIC.
std::string fixed(double value, int decimals) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace

std::string size_text(std::uint64_t bytes, bool german) {
  std::string text;
  if (bytes < 1024) {
    text = std::to_string(bytes) + " B";
  } else if (bytes < 1024 * 1024) {
    text = fixed(static_cast<double>(bytes) / 1024.0, 0) + " KB";
  } else {
    text = fixed(static_cast<double>(bytes) / 1048576.0, 1) + " MB";
  }
  if (german) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::uint64_t modified_seconds(std::int64_t seconds, std::int64_t nanoseconds) {
  if (nanoseconds < 0 || nanoseconds >= 1'000'000'000) return 0;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds);
}

}  // namespace lumva
