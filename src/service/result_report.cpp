#include "service/result_report.hpp"

#include <nlohmann/json.hpp>

#include "service/contract.hpp"
#include "service/json_body.hpp"

namespace lumva {

void report_result(HttpClient& client, const std::string& device_token, const std::string& id,
                   const ActionResult& result, bool unasked) {
  nlohmann::json body{{"data", result.data ? *result.data : nlohmann::json()},
                      {"detail", result.detail},
                      {"id", id},
                      {"status", result.status},
                      {"unasked", unasked}};
  HttpRequest request{service_url(PATH_RESULT), {bearer_header(device_token)}, json_body(body)};
  (void)client.post_dropping_reply(request);
}

}  // namespace lumva
