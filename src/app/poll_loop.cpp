#include "app/poll_loop.hpp"

#include <expected>
#include <map>
#include <memory>
#include <optional>

#include "actions/action_kinds.hpp"
#include "app/action_thread.hpp"
#include "app/handle.hpp"
#include "app/main_window.hpp"
#include "app/policy.hpp"
#include "core/language.hpp"
#include "core/notify_user.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"
#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/next_call.hpp"
#include "service/result_report.hpp"

namespace lumva {
namespace {

using namespace std::chrono_literals;

constexpr auto NO_DEVICE_WAIT = 2s;
constexpr auto SEND_FAILED_WAIT = 5s;
constexpr auto OTHER_STATUS_WAIT = 30s;

// Risky kinds that ran without a question are announced, unless their executor
// tells the user itself.
void announce_unasked(std::string_view kind) {
  const ActionInfo* info = action_info(kind);
  if (!info || !info->risky || info->own_notice == OwnNotice::Yes) return;
  bool german = is_german();
  std::string text = german ? "Lumva hat ohne Rückfrage ausgeführt:" : "Lumva did this without asking:";
  text += ' ';
  text += german ? info->label_de : info->label_en;
  notify_user(text);
}

// Runs the job on a thread of its own and waits for it, so actions never overlap. An
// action that never ran for want of a thread counts as broken down too.
ActionResult run_on_own_thread(const std::function<ActionResult(ActionJob)>& run_action, ActionJob job) {
  std::optional<ActionResult> outcome;
  bool returned = run_on_joined_thread("action", [&] { outcome = run_action(std::move(job)); });
  return returned && outcome ? std::move(*outcome) : crashed_result();
}

std::shared_ptr<const ConsentHooks> main_window_consent(const AppHandle& app) {
  ConsentHooks hooks = default_consent_hooks();
  hooks.parent = [weak = WeakAppHandle(app)] { return visible_main_window(weak.lock()); };
  return std::make_shared<const ConsentHooks>(std::move(hooks));
}

class PollLoop {
 public:
  PollLoop(const AppHandle& app, const PollLoopParts& parts)
      : app_(app),
        clock_(parts.clock ? *parts.clock : system_link_clock()),
        keep_running_(parts.keep_running),
        run_action_(parts.run_action ? parts.run_action : run_action_thread),
        start_take_over_(parts.start_take_over ? parts.start_take_over : start_take_over),
        consent_(parts.consent ? parts.consent : main_window_consent(app)),
        next_call_(ACTION_KINDS) {}

  void run() {
    // Without TLS no call can work; trying again now and then costs nothing.
    std::optional<HttpClient> client;
    while (running()) {
      if (auto built = http_client(SERVICE_TIMEOUT_SECS)) {
        client.emplace(std::move(*built));
        break;
      }
      wait(OTHER_STATUS_WAIT);
    }
    if (!client) return;
    while (running()) cycle(*client);
  }

 private:
  bool running() const { return !keep_running_ || keep_running_(); }
  void wait(std::chrono::milliseconds duration) { clock_.sleep(duration); }

  void cycle(HttpClient& client) {
    std::optional<Device> device = current_device(app_);
    if (!device) return wait(NO_DEVICE_WAIT);

    std::expected<Next, NextFailure> next = next_call_.send(client, app_, device->device_token);
    if (!next) {
      switch (next.error()) {
        case NextFailure::not_sent:
          return wait(SEND_FAILED_WAIT);
        case NextFailure::token_rejected:
          return forget_rejected(device->device_token);
        case NextFailure::other_status:
          return wait(OTHER_STATUS_WAIT);
        case NextFailure::unreadable:
          return;
      }
      return;
    }

    // The action never runs under looser modes than the policy of its own answer
    // gives, whether or not that policy's take-over has come through yet.
    std::shared_ptr<const std::map<std::string, std::string>> reply_policy;
    if (next->policy) reply_policy = std::make_shared<const std::map<std::string, std::string>>(next->policy->modes);
    // The take-over starts before the action of the same answer runs.
    if (next->policy) take_over_if_newer(*device, std::move(*next->policy));
    if (next->action) run_and_report(client, *device, std::move(*next->action), std::move(reply_policy));
  }

  // Only the token this request used is dropped: a PC paired again meanwhile
  // keeps its new device.
  void forget_rejected(const std::string& token) { forget_device_with_token(app_, token); }

  // A policy that arrived for a device no longer stored (dropped or replaced while
  // the request was out) is dropped with it.
  void take_over_if_newer(const Device& device, Policy policy) {
    std::optional<std::uint64_t> known = raise_policy_rev(app_, device, policy.rev);
    if (!known) return;
    std::uint64_t rev = policy.rev;
    if (start_take_over_(app_, PolicyTakeOver{device, std::move(policy.modes), rev})) return;
    // No thread for the take-over: forget the revision, so the service's next
    // answer with this policy offers it again.
    app_.state->policy_rev.compare_exchange_strong(rev, *known);
  }

  void run_and_report(HttpClient& client, const Device& device, Action action,
                      std::shared_ptr<const std::map<std::string, std::string>> reply_policy) {
    auto unasked = std::make_shared<std::atomic<bool>>(false);
    std::string id = action.id;
    std::string kind = action.action;
    ActionJob job{app_,
                  device,
                  unasked,
                  action.ask,
                  std::move(action.id),
                  std::move(action.action),
                  std::move(action.args),
                  consent_,
                  std::move(reply_policy)};
    ActionResult result = run_on_own_thread(run_action_, std::move(job));

    bool ran_unasked = unasked->load() && result.status == STATUS_DONE;
    if (ran_unasked) announce_unasked(kind);

    report_result(client, device.device_token, id, result, ran_unasked);
  }

  const AppHandle& app_;
  LinkClock& clock_;
  std::function<bool()> keep_running_;
  std::function<ActionResult(ActionJob)> run_action_;
  std::function<bool(const AppHandle&, PolicyTakeOver)> start_take_over_;
  std::shared_ptr<const ConsentHooks> consent_;
  const NextCall next_call_;
};

}  // namespace

void poll_loop(const AppHandle& app, const PollLoopParts& parts) { PollLoop(app, parts).run(); }

void run_poll_loop(const AppHandle& app) {
  for (;;) poll_loop(app, {});
}

}  // namespace lumva
