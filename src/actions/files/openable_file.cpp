#include "actions/files/openable_file.hpp"

#include <nlohmann/json.hpp>

#include "actions/files/file_types.hpp"
#include "core/results.hpp"

namespace fs = std::filesystem;

namespace lumva {

std::expected<PinnedPath, ActionResult> resolve_openable_file(const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return pinned;
  std::error_code error;
  if (!fs::is_regular_file(pinned->held_target(), error)) return std::unexpected(fail_result(CODE_NOT_FILE));
  // By the name the user sees: the extension counts as much as the first bytes.
  if (is_blocked_type(pinned->resolved().target)) return std::unexpected(fail_result(CODE_BLOCKED_TYPE));
  return pinned;
}

}  // namespace lumva
