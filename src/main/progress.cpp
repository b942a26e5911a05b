#include "main/progress.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "main/http_client.hpp"
#include "main/json_body.hpp"
#include "main/service_url.hpp"

namespace lumva {

void report_progress(const ActionJob& job, const std::string& id) {
  auto client = http_client(40);
  // Without a client the action cannot go on; the action thread reports it as broken down.
  if (!client) throw std::runtime_error("http client unavailable");
  HttpRequest request{service_base_url() + "/api/desktop/progress",
                      {bearer_header(job.device.device_token)},
                      json_body(nlohmann::json{{"id", id}})};
  // The outcome does not matter: the action goes on either way.
  (void)client->post_dropping_reply(request);
}

}  // namespace lumva
