#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "actions/action_kinds.hpp"
#include "actions/consent_dialog.hpp"
#include "core/action_job.hpp"

namespace lumva {

// The action thread waits a little longer than the dialog lives, so the
// dialog's own Timeout normally arrives first.
inline constexpr std::chrono::seconds CONSENT_WAIT{65};

// Asks the user on this PC whether the job's action may run. None: go ahead. Otherwise
// the result the executor returns unchanged: "declined", or failed "confirmed_late".
// `offer_always` is the executor's wish to offer "Always allow"; it counts only
// for ALWAYS_ALLOWED_KINDS and never when the request read text from the internet.
// The kind asked about, and the one an "Always allow" is stored for, is the job's.
// The question goes through `job.consent`; a job without hooks is declined.
// Only the action thread calls this; it blocks for up to the hooks' wait.
std::optional<ActionResult> ask_consent(const ActionJob& job, std::string question, OfferAlways offer_always);

// What ask_consent reaches outside itself, carried by each job. The program passes
// the defaults with its main window as parent; tests pass their own to answer
// without a display and without waiting.
struct ConsentHooks {
  std::function<bool(ConsentRequest)> post_dialog;  // post_consent_dialog
  std::function<void(const std::string&)> notify;   // the desktop notification
  // Waits up to `wait` (always CONSENT_WAIT) for the answer; empty: the answer's
  // own wait. Tests see here how long the program waits and wait less.
  std::function<std::optional<ConsentAnswer>(shell::GuiAnswer<ConsentAnswer>&,
                                             std::chrono::steady_clock::duration wait)>
      await_answer;
  // Handed to each request as the window the dialog stays above.
  ParentWindow parent;
};

// The real dialog and notification, without a parent window.
ConsentHooks default_consent_hooks();

}  // namespace lumva
