#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actions/consent_dialog.hpp"
#include "main/wire.hpp"

namespace lumva {

// The kinds whose question may offer "Always allow".
extern const std::array<std::string_view, 16> ALWAYS_ALLOWED_KINDS;

// The action thread waits a little longer than the dialog lives, so the
// dialog's own Timeout normally arrives first.
inline constexpr std::chrono::seconds CONSENT_WAIT{65};

// Asks the user on this PC whether the action may run. None: go ahead. Otherwise
// the result the executor returns unchanged: "declined", or failed "confirmed_late".
// `offer_always` is the executor's wish to offer "Always allow"; it counts only
// for ALWAYS_ALLOWED_KINDS and never when the request read text from the internet.
// Only the action thread calls this; it blocks for up to CONSENT_WAIT.
std::optional<ActionResult> ask_consent(const ActionJob& job, std::string_view kind,
                                        std::string question, bool offer_always);

// What ask_consent reaches outside itself. The program uses the defaults; tests
// replace them to answer without a display and without waiting.
struct ConsentHooks {
  std::function<bool(ConsentRequest)> post_dialog;     // post_consent_dialog
  std::function<void(const std::string&)> notify;      // the desktop notification
  // Waits up to `wait` (always CONSENT_WAIT) for the answer; empty: the receiver's
  // own wait. Tests see here how long the program waits and wait less.
  std::function<std::optional<ConsentAnswer>(ConsentReceiver&, std::chrono::steady_clock::duration wait)>
      await_answer;
};

ConsentHooks default_consent_hooks();
// Replaces the hooks for the whole process and returns the previous ones.
ConsentHooks replace_consent_hooks(ConsentHooks hooks);

}  // namespace lumva
