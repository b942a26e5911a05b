#pragma once

#include <expected>
#include <string>

#include "service/http_client.hpp"
#include "service/wire.hpp"

namespace lumva {

// Tells the service that the allowed action `id` now does its longer work.
// Blocking; the reply is not read. The failure is only for a caller that wants
// to know: an action goes on whatever it is.
std::expected<void, HttpError> report_progress(const ActionJob& job, const std::string& id);

}  // namespace lumva
