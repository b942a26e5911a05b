#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "service/wire.hpp"

namespace lumva {

// Sends `bytes` as the file `name` of action `id` to the user's cloud. The reply
// JSON on success; otherwise a code: "upload_failed", "too_large" or the
// service's own `error` text.
std::expected<nlohmann::json, std::string> upload_file(const ActionJob& job, const std::string& id,
                                                       const std::string& name, std::vector<unsigned char> bytes);

}  // namespace lumva
