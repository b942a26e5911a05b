#include "core/action_job.hpp"

#include <nlohmann/json.hpp>

namespace lumva {

ActionResult::ActionResult() : ActionResult(STATUS_DONE, {}, Json()) {}

namespace {

// The status always points at one of the constants, so a result never holds a view
// into a caller's temporary text.
std::string_view stable_status(std::string_view status) {
  for (auto known : {STATUS_DONE, STATUS_FAILED, STATUS_DECLINED, STATUS_UNSUPPORTED}) {
    if (status == known) return known;
  }
  return STATUS_FAILED;
}

}  // namespace

ActionResult::ActionResult(std::string_view status_in, std::string detail_in, Json data_in)
    : status(stable_status(status_in)),
      detail(std::move(detail_in)),
      data(std::make_unique<Json>(std::move(data_in))) {}

// A moved-from result has no data; copying one yields null data again.
ActionResult::ActionResult(const ActionResult& other)
    : status(other.status), detail(other.detail), data(std::make_unique<Json>(other.data ? *other.data : Json())) {}

ActionResult::ActionResult(ActionResult&&) noexcept = default;

ActionResult& ActionResult::operator=(const ActionResult& other) {
  if (this != &other) *this = ActionResult(other);
  return *this;
}

ActionResult& ActionResult::operator=(ActionResult&&) noexcept = default;

ActionResult::~ActionResult() = default;

}  // namespace lumva
