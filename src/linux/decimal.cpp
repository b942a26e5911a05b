#include "linux/decimal.hpp"

#include <charconv>

namespace desktop {
namespace {

template <typename Unsigned>
std::optional<Unsigned> parse_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  Unsigned value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) { return parse_decimal<std::uint64_t>(text); }

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) { return parse_decimal<std::uint32_t>(text); }

}  // namespace desktop
