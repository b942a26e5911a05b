#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "service/http_client.hpp"
#include "service/wire.hpp"

namespace lumva {

// Why a next call brought no answer to act on.
enum class NextFailure {
  not_sent,        // no reply arrived
  token_rejected,  // status 401: the service no longer knows the device token
  other_status,    // any status but 200 and 401
  unreadable,      // status 200, but the body did not come in whole or is unreadable
};

// Asks the service for the next action: POST "/api/desktop/next" with the device's
// bearer token, on the caller's client. The body says which kinds this program
// supports (`supported_kinds`, in wire order), the user's local modes and how far
// the policy history got. The address is fixed when it is built, the rest is read
// from `app` afresh for every call. `supported_kinds` must outlive it.
class NextCall {
 public:
  explicit NextCall(std::span<const std::string_view> supported_kinds);

  std::expected<Next, NextFailure> send(HttpClient& client, const AppHandle& app,
                                        const std::string& device_token) const;

 private:
  std::string url_;
  std::span<const std::string_view> supported_kinds_;
};

}  // namespace lumva
