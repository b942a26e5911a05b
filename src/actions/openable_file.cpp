#include "actions/openable_file.hpp"

#include <nlohmann/json.hpp>

#include "actions/file_types.hpp"
#include "core/results.hpp"

namespace fs = std::filesystem;

namespace lumva {

std::expected<ResolvedPath, ActionResult> resolve_openable_file(const Json& args) {
  auto resolved = resolve_place_path(arg_str(args, "place"), arg_str(args, "path"), true);
  if (!resolved) return resolved;
  std::error_code error;
  if (!fs::is_regular_file(resolved->target, error)) return std::unexpected(fail_result(CODE_NOT_FILE));
  if (is_blocked_type(resolved->target)) return std::unexpected(fail_result(CODE_BLOCKED_TYPE));
  return resolved;
}

}  // namespace lumva
