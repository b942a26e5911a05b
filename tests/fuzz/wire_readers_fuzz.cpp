// Runs every service-record reader on the input. Besides not crashing, a readable
// Next must read the same again once written back, in object form and in array form.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "service/wire.hpp"

namespace {

using lumva::Json;

Json action_object(const lumva::Action& action) {
  return {{"id", action.id}, {"action", action.action}, {"args", *action.args}, {"ask", action.ask}};
}

Json action_array(const lumva::Action& action) {
  return Json::array({action.id, action.action, *action.args, action.ask});
}

Json policy_object(const lumva::Policy& policy) { return {{"modes", policy.modes}, {"rev", policy.rev}}; }

Json policy_array(const lumva::Policy& policy) { return Json::array({policy.modes, policy.rev}); }

std::string describe(const lumva::Next& next) {
  std::string text;
  if (next.action) {
    // Text of args, so that values JSON cannot hold (an overflowing float) compare too.
    text += next.action->id + '\0' + next.action->action + '\0' + next.action->args->dump() + '\0' +
            (next.action->ask ? "1" : "0");
  }
  text += '\x01';
  if (next.policy) {
    for (const auto& [kind, mode] : next.policy->modes) text += kind + '\0' + mode + '\0';
    text += std::to_string(next.policy->rev);
  }
  return text;
}

void check_reread(const lumva::Next& next) {
  const Json object{{"action", next.action ? action_object(*next.action) : Json()},
                    {"policy", next.policy ? policy_object(*next.policy) : Json()}};
  const Json array = Json::array(
      {next.action ? action_array(*next.action) : Json(), next.policy ? policy_array(*next.policy) : Json()});
  const std::string expected = describe(next);
  for (const Json* form : {&object, &array}) {
    const auto again = lumva::read_next(form->dump());
    if (!again || describe(*again) != expected) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto next = lumva::read_next(body)) check_reread(*next);
  (void)lumva::read_action(body);
  (void)lumva::read_policy(body);
  if (const auto start = lumva::read_pair_start(body)) {
    const auto again = lumva::read_pair_start(Json::array({start->code, start->poll_token, start->expires_in}).dump());
    if (!again || again->code != start->code || again->poll_token != start->poll_token ||
        again->expires_in != start->expires_in) {
      __builtin_trap();
    }
  }
  if (const auto poll = lumva::read_pair_poll(body)) {
    const Json object{{"status", poll->status},
                      {"device_id", poll->device_id ? Json(*poll->device_id) : Json()},
                      {"device_token", poll->device_token ? Json(*poll->device_token) : Json()}};
    const auto again = lumva::read_pair_poll(object.dump());
    if (!again || again->status != poll->status || again->device_id != poll->device_id ||
        again->device_token != poll->device_token) {
      __builtin_trap();
    }
  }
  return 0;
}
