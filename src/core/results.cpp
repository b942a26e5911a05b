#include "core/results.hpp"

#include <nlohmann/json.hpp>

namespace lumva {

ActionResult fail_result(std::string_view code) { return ActionResult(STATUS_FAILED, std::string(code), Json()); }

ActionResult fail_result_with_data(std::string_view code, Json data) {
  return ActionResult(STATUS_FAILED, std::string(code), std::move(data));
}

ActionResult declined_result() { return ActionResult(STATUS_DECLINED, std::string(), Json()); }

ActionResult done_result(Json data) { return ActionResult(STATUS_DONE, std::string(), std::move(data)); }

ActionResult unsupported_result(std::string_view prefix, std::string_view name) {
  std::string detail(prefix);
  detail += name;
  return ActionResult(STATUS_UNSUPPORTED, std::move(detail), Json());
}

std::string_view arg_str(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  return it->get_ref<const std::string&>();
}

bool arg_bool(const Json& args, std::string_view key) {
  if (!args.is_object()) return false;
  const auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace lumva
