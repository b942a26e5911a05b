#pragma once

#include <expected>
#include <optional>
#include <string>

#include "service/http_client.hpp"
#include "service/wire.hpp"

namespace lumva {

enum class PairStartError {
  not_enabled,  // the service answered 404: PC connections are not enabled for this account
  unreachable,  // no answer, or a status outside 2xx
  unusable,     // a 2xx answer whose body cannot be read
};

// POST "/api/desktop/pair/start" with this PC's name; `device_token`, when given,
// goes along as the bearer token of the device paired so far.
std::expected<PairStart, PairStartError> pair_start_call(HttpClient& client, const std::string& host_name,
                                                         const std::optional<std::string>& device_token);

// POST "/api/desktop/pair/poll"; none when there is no readable answer, or when the
// device token it gives could never go into a request header.
std::optional<PairPoll> pair_poll_call(HttpClient& client, const std::string& poll_token);

}  // namespace lumva
