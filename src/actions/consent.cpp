#include "actions/consent.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "actions/action_kinds.hpp"
#include "core/language.hpp"
#include "core/notify_user.hpp"
#include "core/policy_mode.hpp"
#include "core/results.hpp"
#include "core/store.hpp"

namespace lumva {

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

bool offers_always(std::string_view kind, OfferAlways offer_always) {
  return offer_always == OfferAlways::Yes &&
         std::find(ALWAYS_ALLOWED_KINDS.begin(), ALWAYS_ALLOWED_KINDS.end(), kind) != ALWAYS_ALLOWED_KINDS.end();
}

}  // namespace

ConsentHooks default_consent_hooks() {
  return ConsentHooks{
      .post_dialog = [](ConsentRequest request) { return post_consent_dialog(std::move(request)); },
      .notify = [](const std::string& body) { notify_user(body); },
      .await_answer = {},
  };
}

std::optional<ActionResult> ask_consent(const ActionJob& job, std::string question, OfferAlways offer_always) {
  const std::string_view kind = job.action;
  bool offer = offers_always(kind, offer_always);
  std::string text;
  if (action_mode(job, kind) == MODE_ALWAYS) {
    if (!job.ask) {
      if (job.unasked) job.unasked->exchange(true);
      return std::nullopt;
    }
    text = tr(INTERNET_NOTE_DE, INTERNET_NOTE_EN) + "\n\n" + question;
    offer = false;
  } else {
    text = std::move(question);
    offer = offer && !job.ask;
  }

  std::vector<std::string> buttons{tr("Erlauben", "Allow")};
  if (offer) buttons.push_back(tr("Immer erlauben", "Always allow"));
  buttons.push_back(tr("Abbrechen", "Cancel"));
  const std::size_t button_count = buttons.size();

  if (!job.consent) return declined_result();
  const ConsentHooks& hooks = *job.consent;
  auto [reply, receiver] = shell::reply_channel<ConsentAnswer>();
  ConsentRequest request{
      .parent = hooks.parent,
      .reply = std::move(reply),
      .text = std::move(text),
      .title = tr("Lumva – Bestätigung", "Lumva – Confirmation"),
      .buttons = std::move(buttons),
      .expiry = CONSENT_DIALOG_EXPIRY,
  };
  if (!hooks.post_dialog || !hooks.post_dialog(std::move(request))) return declined_result();
  const auto answer = hooks.await_answer ? hooks.await_answer(receiver, CONSENT_WAIT)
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
  if (hooks.notify) hooks.notify(tr(EXPIRED_DE, EXPIRED_EN));
  return fail_result(CODE_CONFIRMED_LATE);
}

}  // namespace lumva
