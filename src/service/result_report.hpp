#pragma once

#include <string>

#include "core/results.hpp"
#include "service/http_client.hpp"

namespace lumva {

// Sends an action's outcome: POST "/api/desktop/result" with the device's bearer
// token, on the caller's client. `unasked` says it ran without a question. The
// outcome is not repeated, whatever the reply; the reply is never read.
void report_result(HttpClient& client, const std::string& device_token, const std::string& id,
                   const ActionResult& result, bool unasked);

}  // namespace lumva
