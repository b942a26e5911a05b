#include "main/unpair.hpp"

#include "main/service_url.hpp"

namespace lumva {

void unpair_call(HttpClient& client, const std::string& device_token) {
  HttpRequest request{service_base_url() + "/api/desktop/unpair", {bearer_header(device_token)}, {}};
  (void)client.post_dropping_reply(request);
}

}  // namespace lumva
