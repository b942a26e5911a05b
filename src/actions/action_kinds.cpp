#include "actions/action_kinds.hpp"

#include <nlohmann/json.hpp>

#include "core/results.hpp"

namespace lumva {

ActionResult not_built(const ActionJob&, std::string_view, const Json&) { return fail_result(CODE_NOT_BUILT); }

}  // namespace lumva
