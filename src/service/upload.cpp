#include "service/upload.hpp"

#include <nlohmann/json.hpp>

#include "core/json_lenient.hpp"
#include "core/results.hpp"
#include "core/service_url.hpp"
#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/percent_encode.hpp"

namespace lumva {

std::expected<nlohmann::json, std::string> upload_file(const ActionJob& job, const std::string& id,
                                                       const std::string& name, std::vector<unsigned char> bytes) {
  auto client = http_client(UPLOAD_TIMEOUT_SECS);
  if (!client) return std::unexpected(std::string(CODE_UPLOAD_FAILED));

  HttpRequest request{service_url(PATH_UPLOAD) + "?id=" + percent_encode(id),
                      {bearer_header(job.device.device_token), {"X-File-Name", percent_encode(name)}},
                      {"application/octet-stream", std::move(bytes)}};

  auto reply = client->post(request);
  if (!reply) return std::unexpected(std::string(CODE_UPLOAD_FAILED));

  nlohmann::json answer;  // null when the body is missing or not JSON
  if (reply->body) {
    if (auto parsed = parse_json_lenient(*reply->body)) answer = std::move(*parsed);
  }
  if (reply->status == 200 && answer.is_object()) {
    auto ok = answer.find("ok");
    if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) return answer;
  }
  if (reply->status == 413) return std::unexpected(std::string(CODE_TOO_LARGE));
  if (answer.is_object()) {
    auto error = answer.find("error");
    if (error != answer.end() && error->is_string()) return std::unexpected(error->get<std::string>());
  }
  return std::unexpected(std::string(CODE_UPLOAD_FAILED));
}

}  // namespace lumva
