#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "main/app_handle.hpp"
#include "main/state.hpp"

namespace lumva {

using Json = nlohmann::json;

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

inline constexpr std::string_view STATUS_DONE = "done";
inline constexpr std::string_view STATUS_FAILED = "failed";
inline constexpr std::string_view STATUS_DECLINED = "declined";
inline constexpr std::string_view STATUS_UNSUPPORTED = "unsupported";

struct ActionResult {
  ActionResult();  // status "done", empty detail, null data
  ActionResult(std::string_view status, std::string detail, Json data);
  ActionResult(const ActionResult&);
  ActionResult(ActionResult&&) noexcept;
  ActionResult& operator=(const ActionResult&);
  ActionResult& operator=(ActionResult&&) noexcept;
  ~ActionResult();

  std::string_view status;  // one of the STATUS_ constants
  std::string detail;
  std::unique_ptr<Json> data;  // holds JSON null when none; null only once moved from
};

struct ActionJob {
  AppHandle app_handle;
  Device device;
  std::shared_ptr<std::atomic<bool>> unasked;
  bool ask = false;
  std::string id;
  std::string action;
  std::shared_ptr<const Json> args;  // never null
  // The modes of the policy in the same reply as the action; null when it had none.
  std::shared_ptr<const std::map<std::string, std::string>> reply_policy;
};

}  // namespace lumva
