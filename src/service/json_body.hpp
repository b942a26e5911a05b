#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "service/http_client.hpp"

namespace lumva {

inline constexpr std::string_view JSON_CONTENT_TYPE = "application/json";

// Compact JSON text. Objects keep their keys in a std::map, so they always go out
// in ascending byte order, whatever order they were added in. Bytes that are not
// valid UTF-8 (a file name, say) go out as U+FFFD instead of failing the request.
std::string json_text(const nlohmann::json& value);

// A request body of that text, with Content-Type "application/json".
HttpBody json_body(const nlohmann::json& value);

}  // namespace lumva
