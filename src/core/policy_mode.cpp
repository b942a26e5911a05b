#include "core/policy_mode.hpp"

#include "core/store.hpp"

namespace lumva {
namespace {

int strictness(std::string_view mode) {
  if (mode == MODE_OFF) return 2;
  if (mode == MODE_ALWAYS) return 0;
  return 1;
}

}  // namespace

std::string_view policy_mode(const std::map<std::string, std::string>& modes, std::string_view kind) {
  auto it = modes.find(std::string(kind));
  if (it != modes.end() && (it->second == MODE_ALWAYS || it->second == MODE_OFF)) return it->second;
  return MODE_ASK;
}

std::string action_mode(const ActionJob& job, std::string_view kind) {
  std::string local = permission_mode(job.app_handle, kind);
  if (!job.reply_policy) return local;
  std::string_view wished = policy_mode(*job.reply_policy, kind);
  return strictness(wished) > strictness(local) ? std::string(wished) : local;
}

}  // namespace lumva
