#include "core/json_lenient.hpp"

#include <nlohmann/json.hpp>

namespace lumva {

std::optional<nlohmann::json> parse_json_lenient(std::string_view text) {
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace lumva
