#pragma once

#include <string>

#include "service/http_client.hpp"

namespace lumva {

// Tells the service that the device with `device_token` is dropped: POST
// "/api/desktop/unpair" with that bearer token and no body, on the caller's client.
// The reply and any error are ignored; the caller goes on in every case.
void unpair_call(HttpClient& client, const std::string& device_token);

}  // namespace lumva
