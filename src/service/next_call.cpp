#include "service/next_call.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/identity.hpp"
#include "core/store.hpp"
#include "service/contract.hpp"
#include "service/json_body.hpp"

namespace lumva {
namespace {

Json next_body(const AppHandle& app, std::span<const std::string_view> supported_kinds) {
  PermissionMap map = permissions_snapshot(app);
  Json modes = Json::object();
  std::vector<std::string> off;
  for (const auto& [kind, mode] : map) {
    modes[kind] = mode;
    if (mode == MODE_OFF) off.push_back(kind);
  }
  std::ranges::sort(off);
  Json actions = Json::array();
  for (std::string_view kind : supported_kinds) actions.push_back(kind);
  return Json{{"actions", std::move(actions)},
              {"modes", std::move(modes)},
              {"off", std::move(off)},
              {"platform", "linux"},
              {"policy_done", app.state->policy_done.load()},
              {"policy_rev", app.state->policy_rev.load()},
              {"version", APP_VERSION}};
}

}  // namespace

NextCall::NextCall(std::span<const std::string_view> supported_kinds)
    : url_(service_url(PATH_NEXT)), supported_kinds_(supported_kinds) {}

std::expected<Next, NextFailure> NextCall::send(HttpClient& client, const AppHandle& app,
                                                const std::string& device_token) const {
  HttpRequest request{url_, {bearer_header(device_token)}, json_body(next_body(app, supported_kinds_))};
  auto reply = client.post(request);
  if (!reply) return std::unexpected(NextFailure::not_sent);
  if (reply->status == 401) return std::unexpected(NextFailure::token_rejected);
  if (reply->status != 200) return std::unexpected(NextFailure::other_status);
  if (!reply->body) return std::unexpected(NextFailure::unreadable);
  std::optional<Next> next = read_next(*reply->body);
  if (!next) return std::unexpected(NextFailure::unreadable);
  return std::move(*next);
}

}  // namespace lumva
