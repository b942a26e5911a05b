#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumva {

// Where a key repeat is tolerated (the later value wins): called with the chain of
// member keys from the root to the object that holds the repeat; array elements
// appear as "[]". Without a predicate every repeat makes the text unreadable.
using DuplicateAllowed = std::function<bool(const std::vector<std::string>& key_path)>;

// Parses a whole JSON text: only white space may follow the value, and a key that
// occurs twice in one object fails the parse unless `allowed` says otherwise.
std::optional<nlohmann::json> parse_json_strict(std::string_view text,
                                                const DuplicateAllowed& allowed = {});

// Parses a whole JSON text where a repeated key simply replaces the earlier value.
std::optional<nlohmann::json> parse_json_lenient(std::string_view text);

}  // namespace lumva
