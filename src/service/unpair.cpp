#include "service/unpair.hpp"

#include "core/service_url.hpp"
#include "service/contract.hpp"

namespace lumva {

void unpair_call(HttpClient& client, const std::string& device_token) {
  HttpRequest request{service_url(PATH_UNPAIR), {bearer_header(device_token)}, {}};
  (void)client.post_dropping_reply(request);
}

}  // namespace lumva
