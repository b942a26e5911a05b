#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace lumva {

using JsonMember = std::pair<std::string_view, std::string_view>;

// A JSON object of string members as the store writes its files: one member per
// line indented by two spaces, "key": "value", "," at the end of every line but
// the last, "}" on its own line, "{}" when empty, no line end after the object.
// Members go out in the given order; keys and values are expected to be UTF-8.
std::string pretty_json_object(std::span<const JsonMember> members);

// `text` as a JSON string literal with the escapes RFC 8259 requires.
std::string json_quote(std::string_view text);

}  // namespace lumva
