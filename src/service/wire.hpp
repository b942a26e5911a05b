#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

struct Action {
  std::string id;
  std::string action;
  std::shared_ptr<const Json> args;  // never null; holds JSON null when absent
  bool ask = false;
};

struct Policy {
  std::map<std::string, std::string> modes;
  std::uint64_t rev = 0;
};

struct Next {
  std::optional<Action> action;
  std::optional<Policy> policy;
};

struct PairStart {
  std::string code;
  std::string poll_token;
  std::uint64_t expires_in = 0;
};

struct PairPoll {
  std::string status;
  std::optional<std::string> device_id;
  std::optional<std::string> device_token;
};

// Readers: none when the reply is unreadable by the reading rules. Each record may
// come as an object or as an array of its fields in order; unknown keys are skipped;
// a key twice anywhere makes the reply unreadable, except inside a Policy's `modes`,
// where the last value counts.
std::optional<Next> read_next(std::string_view body);
std::optional<Action> read_action(std::string_view body);
std::optional<Policy> read_policy(std::string_view body);
std::optional<PairStart> read_pair_start(std::string_view body);
std::optional<PairPoll> read_pair_poll(std::string_view body);

}  // namespace lumva
