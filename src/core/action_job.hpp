#pragma once

// What every layer above passes around for one action: the job as the poll loop
// hands it out and the result an executor gives back.

#include <atomic>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/state.hpp"

namespace lumva {

using Json = nlohmann::json;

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

// How the job asks its user (defined with the consent question, one layer up).
struct ConsentHooks;

struct ActionJob {
  AppHandle app_handle;
  Device device;
  std::shared_ptr<std::atomic<bool>> unasked;
  bool ask = false;
  std::string id;
  std::string action;
  std::shared_ptr<const Json> args;  // never null
  // Where questions about this job go; without any, the job is declined unasked.
  std::shared_ptr<const ConsentHooks> consent;
  // The modes of the policy in the same reply as the action; null when it had none.
  std::shared_ptr<const std::map<std::string, std::string>> reply_policy;
};

}  // namespace lumva
