#include "service/cloud_file.hpp"

#include <nlohmann/json.hpp>

#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/json_body.hpp"

namespace lumva {
std::expected<void, CloudFileError> fetch_cloud_file(const ActionJob& job, const std::string& id,
                                                     const CloudFileReceiver& receiver,
                                                     std::optional<std::uint64_t> most_bytes) {
  auto client = http_client(FILE_TIMEOUT_SECS);
  if (!client) return std::unexpected(CloudFileError::failed);
  HttpRequest request{
      service_url(PATH_FILE), {bearer_header(job.device.device_token)}, json_body(nlohmann::json{{"id", id}})};

  bool receiver_stopped = false;
  bool too_long = false;
  std::uint64_t received = 0;
  const BodySink sink{
      .head =
          [&](long status, const HttpHeaders& headers) {
            if (!is_success_status(status)) return false;
            const auto announced = announced_length(headers);
            too_long = most_bytes && announced && *announced > *most_bytes;
            if (too_long) return false;
            receiver_stopped = !receiver.begin();
            return !receiver_stopped;
          },
      .data =
          [&](std::string_view piece) {
            // Not one byte past the bound reaches the receiver.
            received += piece.size();
            too_long = most_bytes && received > *most_bytes;
            if (too_long) return false;
            receiver_stopped = !receiver.piece(piece);
            return !receiver_stopped;
          },
  };
  auto reply = client->post(request, sink);
  if (!reply) return std::unexpected(CloudFileError::failed);
  if (reply->status == 404) return std::unexpected(CloudFileError::not_found);
  if (too_long) return std::unexpected(CloudFileError::too_long);
  if (receiver_stopped) return std::unexpected(CloudFileError::refused);
  if (!is_success_status(reply->status) || !reply->body) return std::unexpected(CloudFileError::failed);
  return {};
}

}  // namespace lumva
