#include "service/cloud_file.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/json_body.hpp"

namespace lumva {
std::expected<void, CloudFileError> fetch_cloud_file(const ActionJob& job, const std::string& id,
                                                     const CloudFileReceiver& receiver) {
  auto client = http_client(FILE_TIMEOUT_SECS);
  // Without a client the action cannot go on; the action thread reports it as broken down.
  if (!client) throw std::runtime_error("http client unavailable");
  HttpRequest request{service_url(PATH_FILE),
                      {bearer_header(job.device.device_token)},
                      json_body(nlohmann::json{{"id", id}})};

  bool receiver_stopped = false;
  const BodySink sink{
      .head =
          [&](long status, const HttpHeaders&) {
            if (!is_success_status(status)) return false;
            receiver_stopped = !receiver.begin();
            return !receiver_stopped;
          },
      .data =
          [&](std::string_view piece) {
            receiver_stopped = !receiver.piece(piece);
            return !receiver_stopped;
          },
  };
  auto reply = client->post(request, sink);
  if (!reply) return std::unexpected(CloudFileError::failed);
  if (reply->status == 404) return std::unexpected(CloudFileError::not_found);
  if (receiver_stopped) return std::unexpected(CloudFileError::refused);
  if (!is_success_status(reply->status) || !reply->body) return std::unexpected(CloudFileError::failed);
  return {};
}

}  // namespace lumva
