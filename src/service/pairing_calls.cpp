#include "service/pairing_calls.hpp"

#include <nlohmann/json.hpp>

#include "service/contract.hpp"
#include "service/json_body.hpp"

namespace lumva {

std::expected<PairStart, PairStartError> pair_start_call(HttpClient& client, const std::string& host_name,
                                                         const std::optional<std::string>& device_token) {
  HttpRequest request{service_url(PATH_PAIR_START), {}, json_body(nlohmann::json{{"name", host_name}})};
  if (device_token) request.headers.push_back(bearer_header(*device_token));
  auto reply = client.post(request);
  if (reply && reply->status == 404) return std::unexpected(PairStartError::not_enabled);
  if (!reply || !is_success_status(reply->status)) return std::unexpected(PairStartError::unreachable);
  std::optional<PairStart> start = reply->body ? read_pair_start(*reply->body) : std::nullopt;
  if (!start) return std::unexpected(PairStartError::unusable);
  return std::move(*start);
}

std::optional<PairPoll> pair_poll_call(HttpClient& client, const std::string& poll_token) {
  HttpRequest request{service_url(PATH_PAIR_POLL), {}, json_body(nlohmann::json{{"poll_token", poll_token}})};
  auto reply = client.post(request);
  if (!reply || !reply->body) return std::nullopt;
  std::optional<PairPoll> poll = read_pair_poll(*reply->body);
  // A token no request could ever carry would leave the PC "connected" but mute.
  if (poll && poll->device_token && !fits_in_header(*poll->device_token)) return std::nullopt;
  return poll;
}

}  // namespace lumva
