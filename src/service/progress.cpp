#include "service/progress.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "service/http_client.hpp"
#include "service/json_body.hpp"
#include "core/service_url.hpp"
#include "service/contract.hpp"

namespace lumva {

void report_progress(const ActionJob& job, const std::string& id) {
  auto client = http_client(SERVICE_TIMEOUT_SECS);
  // Without a client the action cannot go on; the action thread reports it as broken down.
  if (!client) throw std::runtime_error("http client unavailable");
  HttpRequest request{service_url(PATH_PROGRESS),
                      {bearer_header(job.device.device_token)},
                      json_body(nlohmann::json{{"id", id}})};
  // The outcome does not matter: the action goes on either way.
  (void)client->post_dropping_reply(request);
}

}  // namespace lumva
