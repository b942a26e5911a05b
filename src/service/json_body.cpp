#include "service/json_body.hpp"

#include <nlohmann/json.hpp>

namespace lumva {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpBody json_body(const nlohmann::json& value) { return {std::string(JSON_CONTENT_TYPE), json_text(value)}; }

}  // namespace lumva
