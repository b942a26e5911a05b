#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace lumva {

// Parses a whole JSON text where a repeated key simply replaces the earlier value.
std::optional<nlohmann::json> parse_json_lenient(std::string_view text);

}  // namespace lumva
