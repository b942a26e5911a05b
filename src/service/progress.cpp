#include "service/progress.hpp"

#include <nlohmann/json.hpp>

#include "core/service_url.hpp"
#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/json_body.hpp"

namespace lumva {

std::expected<void, HttpError> report_progress(const ActionJob& job, const std::string& id) {
  auto client = http_client(SERVICE_TIMEOUT_SECS);
  if (!client) return std::unexpected(client.error());
  HttpRequest request{
      service_url(PATH_PROGRESS), {bearer_header(job.device.device_token)}, json_body(nlohmann::json{{"id", id}})};
  auto reply = client->post_dropping_reply(request);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

}  // namespace lumva
