#include "actions/consent.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "actions/results.hpp"
#include "linux/desktop.hpp"
#include "main/action_kinds.hpp"
#include "main/policy_mode.hpp"
#include "main/store.hpp"

namespace lumva {

const std::array<std::string_view, 16> ALWAYS_ALLOWED_KINDS = {
    "open_app",     "list_apps",           "open_url",     "system",
    "clipboard_set", "list_folder",        "find_files",   "open_folder",
    "download_from_cloud", "list_windows", "window",       "open_settings",
    "system_info",  "security_check",      "create_folder", "copy_file",
};

namespace {

constexpr std::string_view INTERNET_NOTE_DE =
    "Lumva hat in dieser Anfrage Text aus dem Internet gelesen. Deshalb fragt dieser PC nach, "
    "obwohl hier „Immer“ eingestellt ist.";
constexpr std::string_view INTERNET_NOTE_EN =
    "Lumva read text from the internet in this request. That is why this PC asks although "
    "“Always” is set here.";
constexpr std::string_view EXPIRED_DE =
    "Eine Rückfrage von Lumva ist abgelaufen, weil niemand geantwortet hat. Es ist nichts passiert.";
constexpr std::string_view EXPIRED_EN = "A question from Lumva expired because nobody answered. Nothing happened.";

std::mutex hooks_mutex;
ConsentHooks& current_hooks() {
  static ConsentHooks hooks = default_consent_hooks();
  return hooks;
}

ConsentHooks hooks_snapshot() {
  std::lock_guard lock(hooks_mutex);
  return current_hooks();
}

bool offers_always(std::string_view kind, bool offer_always) {
  return offer_always &&
         std::find(ALWAYS_ALLOWED_KINDS.begin(), ALWAYS_ALLOWED_KINDS.end(), kind) != ALWAYS_ALLOWED_KINDS.end();
}

}  // namespace

ConsentHooks default_consent_hooks() {
  return ConsentHooks{
      .post_dialog = [](ConsentRequest request) { return post_consent_dialog(std::move(request)); },
      .notify = [](const std::string& body) { desktop::send_notification(body); },
      .await_answer = {},
  };
}

ConsentHooks replace_consent_hooks(ConsentHooks hooks) {
  std::lock_guard lock(hooks_mutex);
  return std::exchange(current_hooks(), std::move(hooks));
}

std::optional<ActionResult> ask_consent(const ActionJob& job, std::string_view kind,
                                        std::string question, bool offer_always) {
  bool offer = offers_always(kind, offer_always);
  std::string text;
  if (action_mode(job, kind) == MODE_ALWAYS) {
    if (!job.ask) {
      if (job.unasked) job.unasked->exchange(true);
      return std::nullopt;
    }
    text = tr_string(INTERNET_NOTE_DE, INTERNET_NOTE_EN) + "\n\n" + question;
    offer = false;
  } else {
    text = std::move(question);
    offer = offer && !job.ask;
  }

  std::vector<std::string> buttons{tr_string("Erlauben", "Allow")};
  if (offer) buttons.push_back(tr_string("Immer erlauben", "Always allow"));
  buttons.push_back(tr_string("Abbrechen", "Cancel"));
  const std::size_t button_count = buttons.size();

  const ConsentHooks hooks = hooks_snapshot();
  auto [sender, receiver] = make_consent_channel();
  ConsentRequest request{
      .app_handle = job.app_handle,
      .sender = std::move(sender),
      .text = std::move(text),
      .title = tr_string("Lumva – Bestätigung", "Lumva – Confirmation"),
      .buttons = std::move(buttons),
      .expiry = CONSENT_DIALOG_EXPIRY,
  };
  if (!hooks.post_dialog || !hooks.post_dialog(std::move(request))) return declined_result();
  const auto answer = hooks.await_answer
                          ? hooks.await_answer(receiver, CONSENT_WAIT)
                          : receiver.wait_until(std::chrono::steady_clock::now() + CONSENT_WAIT);

  if (answer && answer->kind == ConsentAnswer::Kind::Button) {
    if (answer->button == 0) return std::nullopt;
    if (answer->button == 1 && button_count == 3) {
      set_permission_mode(job.app_handle, kind, MODE_ALWAYS);
      return std::nullopt;
    }
    return declined_result();
  }
  if (answer && answer->kind == ConsentAnswer::Kind::Closed) return declined_result();
  if (hooks.notify) hooks.notify(tr_string(EXPIRED_DE, EXPIRED_EN));
  return fail_result(CODE_CONFIRMED_LATE);
}

}  // namespace lumva
