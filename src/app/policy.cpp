#include "app/policy.hpp"

#include <mutex>
#include <string_view>
#include <vector>

#include "actions/action_kinds.hpp"
#include "core/dialogs.hpp"
#include "core/language.hpp"
#include "core/store.hpp"

namespace lumva {
namespace {


// Anything but exactly "always" or "off" asks, letter case included.
std::string_view server_mode(const std::map<std::string, std::string>& modes, std::string_view kind) {
  auto it = modes.find(std::string(kind));
  if (it != modes.end() && (it->second == MODE_ALWAYS || it->second == MODE_OFF)) return it->second;
  return MODE_ASK;
}

std::string current_mode(const PermissionMap& map, std::string_view kind) {
  auto it = map.find(std::string(kind));
  return it == map.end() ? std::string(MODE_ASK) : it->second;
}

std::string question_text(const std::vector<std::string_view>& kinds, bool german) {
  std::string list;
  for (std::string_view kind : kinds) {
    const ActionInfo* info = action_info(kind);
    if (!info) continue;
    if (!list.empty()) list += '\n';
    list += "\u2022 ";
    list += german ? info->label_de : info->label_en;
  }
  if (german) {
    return "In Lumva wurde eingestellt, dass Lumva auf diesem PC Folgendes ohne Rückfrage tun darf:\n\n" + list +
           "\n\nDas passiert dann, sobald du es im Chat sagst – auch wenn niemand am PC sitzt. Übernehmen?";
  }
  return "Lumva was set to do the following on this PC without asking:\n\n" + list +
         "\n\nIt then happens as soon as you say it in the chat – even when nobody is at the PC. Take this over?";
}

// The caller holds the policy lock.
void take_over_locked(const AppHandle& app, const std::map<std::string, std::string>& modes, std::uint64_t rev) {
  State& state = *app.state;
  if (rev <= state.policy_done.load()) return;

  PermissionMap snapshot = permissions_snapshot(app);
  std::vector<std::string_view> to_always;
  for (std::string_view kind : ACTION_KINDS) {
    std::string_view wanted = server_mode(modes, kind);
    if (wanted == current_mode(snapshot, kind)) continue;
    // Asking and refusing only make the PC more careful: no question needed.
    if (wanted != MODE_ALWAYS) set_permission_mode(app, kind, wanted);
    else to_always.push_back(kind);
  }

  if (!to_always.empty()) {
    bool german = is_german();
    bool confirmed = confirm_box(app, question_text(to_always, german), tr("Übernehmen", "Take over"),
                                 tr("Nicht übernehmen", "Don't take over"));
    if (confirmed) {
      for (std::string_view kind : to_always) set_permission_mode(app, kind, MODE_ALWAYS);
    }
  }

  // Declining is final for this revision too: the service is not asked again.
  state.policy_done.exchange(rev);
  save_policy_rev(app, rev);
}

}  // namespace

void take_over_policy(const AppHandle& app, const std::map<std::string, std::string>& modes, std::uint64_t rev) {
  State& state = *app.state;
  try {
    (void)state.policy_lock.with([&](std::monostate&) { take_over_locked(app, modes, rev); });
  } catch (...) {
    // A take-over that broke down leaves its revision not done and the lock
    // poisoned: every later take-over then does nothing.
  }
}

}  // namespace lumva
