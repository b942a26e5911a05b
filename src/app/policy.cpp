#include "app/policy.hpp"

#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "actions/action_kinds.hpp"
#include "core/dialogs.hpp"
#include "core/language.hpp"
#include "core/policy_mode.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"

namespace lumva {
namespace {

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

// The caller holds the policy lock. Every step stops the take-over once its
// device is no longer the stored one: a policy never lands on another device.
void take_over_locked(const AppHandle& app, const PolicyTakeOver& policy) {
  State& state = *app.state;
  if (current_device(app) != policy.owner) return;
  if (policy.rev <= state.policy_done.load()) return;

  PermissionMap snapshot = permissions_snapshot(app);
  std::vector<std::string_view> to_always;
  for (std::string_view kind : ACTION_KINDS) {
    std::string_view wanted = policy_mode(policy.modes, kind);
    if (wanted == current_mode(snapshot, kind)) continue;
    // Asking and refusing only make the PC more careful: no question needed.
    if (wanted == MODE_ALWAYS)
      to_always.push_back(kind);
    else if (!set_policy_mode(app, policy.owner, kind, wanted))
      return;
  }

  if (!to_always.empty()) {
    bool german = is_german();
    bool confirmed = confirm_box(app, question_text(to_always, german), tr("Übernehmen", "Take over"),
                                 tr("Nicht übernehmen", "Don't take over"));
    if (confirmed) {
      for (std::string_view kind : to_always) {
        if (!set_policy_mode(app, policy.owner, kind, MODE_ALWAYS)) return;
      }
    }
  }

  // Declining is final for this revision too: the service is not asked again.
  finish_policy_revision(app, policy.owner, policy.rev);
}

// A poisoned lock runs nothing; an exception that escapes poisons it, so every
// later take-over does nothing and the revision stays not done.
bool run_under_policy_lock(const AppHandle& app, const std::function<void()>& body) {
  try {
    return app.state->policy_lock.with([&](std::monostate&) { body(); });
  } catch (...) {
    return false;
  }
}

std::optional<PolicyTakeOver> take_waiting(State& state) {
  std::lock_guard lock(state.waiting_take_over_lock);
  return std::exchange(state.waiting_take_over, std::nullopt);
}

// The body of a take-over thread: the policy it runs is the one waiting once it
// holds the lock, so revisions that came meanwhile are taken over only once.
void run_waiting_take_over(const AppHandle& app) {
  bool ran = run_under_policy_lock(app, [&] {
    if (auto policy = take_waiting(*app.state)) take_over_locked(app, *policy);
  });
  // Poisoned: the waiting policy goes too, so the next one starts its own thread.
  if (!ran) take_waiting(*app.state);
}

}  // namespace

void take_over_policy(const AppHandle& app, const PolicyTakeOver& policy) {
  run_under_policy_lock(app, [&] { take_over_locked(app, policy); });
}

bool start_take_over(const AppHandle& app, PolicyTakeOver policy) {
  State& state = *app.state;
  std::lock_guard lock(state.waiting_take_over_lock);
  // A thread is already on its way for the waiting one; it takes this one instead.
  bool thread_waiting = state.waiting_take_over.has_value();
  state.waiting_take_over = std::move(policy);
  if (thread_waiting) return true;
  try {
    // Should anything escape, the waiting slot is emptied so the next revision
    // starts a thread of its own.
    start_detached(
        "policy", [app] { run_waiting_take_over(app); }, [app] { take_waiting(*app.state); });
    return true;
  } catch (const std::system_error&) {
    state.waiting_take_over.reset();
    return false;
  }
}

}  // namespace lumva
