#include "actions/arg_number.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace lumva {
namespace {

// 2^64, exactly representable: the first double no 64-bit unsigned can hold.
constexpr double TWO_TO_THE_64 = 18446744073709551616.0;

std::optional<std::uint64_t> whole_of(double value) {
  if (std::isnan(value) || value < 0 || value != std::trunc(value)) return std::nullopt;
  if (value >= TWO_TO_THE_64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<std::uint64_t> arg_whole_number(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(key);
  if (it == args.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    return value >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt;
  }
  if (it->is_number_float()) return whole_of(it->get<double>());
  return std::nullopt;
}

}  // namespace lumva
