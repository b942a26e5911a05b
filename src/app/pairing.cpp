#include "app/pairing.hpp"

#include <optional>

#include "app/connect_page.hpp"
#include "app/main_window.hpp"
#include "core/dialogs.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/service_url.hpp"
#include "core/store.hpp"
#include "linux/host_name.hpp"
#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/pairing_calls.hpp"
#include "service/unpair.hpp"
#include "service/wire.hpp"

namespace lumva {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

constexpr auto POLL_INTERVAL = 2s;

std::string unreachable_text() {
  return tr("Lumva ist gerade nicht erreichbar. Bitte Internetverbindung prüfen.",
            "Lumva cannot be reached right now. Please check the internet connection.");
}

// A deadline too far away for the clock never comes.
SteadyTime deadline_after(SteadyTime now, std::uint64_t seconds) {
  using Duration = SteadyTime::duration;
  auto room = std::chrono::duration_cast<std::chrono::seconds>(SteadyTime::max() - now).count();
  if (seconds >= static_cast<std::uint64_t>(room)) return SteadyTime::max();
  return now + std::chrono::duration_cast<Duration>(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

class PairingRun {
 public:
  PairingRun(const AppHandle& app, bool silent, LinkClock& clock) : app_(app), silent_(silent), clock_(clock) {}

  void run() {
    if (!silent_ && current_device(app_)) {
      bool again = confirm_box(app_,
                               tr("Dieser PC ist schon mit Lumva verbunden. Neu verbinden?",
                                  "This PC is already connected with Lumva. Connect again?"),
                               tr("Neu verbinden", "Connect again"), tr("Abbrechen", "Cancel"));
      if (!again) return;
    }

    auto built = http_client(SERVICE_TIMEOUT_SECS);
    if (!built) return report(unreachable_text());
    HttpClient& client = *built;

    std::optional<PairStart> start = start_call(client);
    if (!start) return;

    show_main_window(app_);

    bool loaded = false;
    if (is_safe_token(start->code) && is_safe_token(start->poll_token) && !start->poll_token.empty()) {
      loaded = open_connect_page(app_, service_url(PATH_CONNECT_PAGE) + "?code=" + start->code, start->poll_token);
    }
    if (!loaded) {
      if (silent_) return log_line("pairing: connect page could not be opened");
      message_box_async(app_, pairing_code_message(start->code, start->expires_in));
    }

    SteadyTime deadline = deadline_after(clock_.now(), start->expires_in);
    for (;;) {
      if (clock_.now() >= deadline) return expired(loaded);
      clock_.sleep(POLL_INTERVAL);
      std::optional<PairPoll> poll = pair_poll_call(client, start->poll_token);
      if (!poll) continue;
      if (poll->status == "paired") return paired(client, *poll, loaded);
      if (poll->status == "expired") return expired(loaded);
    }
  }

 private:
  // Shown, or in silent runs written to the log.
  void report(const std::string& text) {
    if (silent_)
      log_line("pairing: " + text);
    else
      message_box(app_, text);
  }

  std::optional<PairStart> start_call(HttpClient& client) {
    std::optional<std::string> token;
    if (auto device = current_device(app_)) token = device->device_token;
    auto start = pair_start_call(client, desktop::host_name(), token);
    if (start) return std::move(*start);
    switch (start.error()) {
      case PairStartError::not_enabled:
        report(tr("Die PC-Verbindung ist für dein Lumva noch nicht freigeschaltet.",
                  "The PC connection is not enabled for your Lumva yet."));
        break;
      case PairStartError::unreachable:
        report(unreachable_text());
        break;
      case PairStartError::unusable:
        report(tr("Verbinden ist gerade nicht möglich. Bitte später erneut versuchen.",
                  "Connecting is not possible right now. Please try again later."));
        break;
    }
    return std::nullopt;
  }

  void paired(HttpClient& client, const PairPoll& poll, bool loaded) {
    if (!poll.device_id || !poll.device_token) return;
    if (auto old = current_device(app_)) unpair_call(client, old->device_token);
    set_device(app_, Device{service_base_url(), *poll.device_id, *poll.device_token});
    if (loaded) load_start_page(app_);
    if (!silent_) {
      message_box(app_, tr("Dein PC ist jetzt mit Lumva verbunden.\n\nSag im Chat zum Beispiel: „Öffne auf meinem PC "
                           "Word“ oder „Lade die Datei vom Desktop in meine Cloud“.",
                           "Your PC is now connected with Lumva.\n\nSay in the chat for example: “Open Word on my PC” "
                           "or “Upload the file from my desktop to my cloud”."));
    }
  }

  void expired(bool loaded) {
    if (loaded) load_start_page(app_);
    report(tr("Der Code ist abgelaufen. Wähle „PC mit Lumva verbinden“, um einen neuen zu bekommen.",
              "The code has expired. Choose “Connect PC with Lumva” to get a new one."));
  }

  const AppHandle& app_;
  bool silent_;
  LinkClock& clock_;
};

}  // namespace

bool is_safe_token(std::string_view text) {
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string pairing_code_message(const std::string& code, std::uint64_t expires_in) {
  std::string minutes = std::to_string(expires_in / 60);
  if (is_german()) {
    return "Dein Code: " + code + "\n\nSchreib oder sag Lumva im Chat:\n„Verbinde meinen PC, Code " + code +
           "“\n\nDer Code gilt " + minutes + " Minuten.";
  }
  return "Your code: " + code + "\n\nWrite or say to Lumva in the chat:\n“Connect my PC, code " + code +
         "”\n\nThe code is valid for " + minutes + " minutes.";
}

void start_pairing(const AppHandle& app, PairingFeedback feedback) {
  start_pairing(app, feedback, system_link_clock());
}

void start_pairing(const AppHandle& app, PairingFeedback feedback, LinkClock& clock) {
  const bool silent = feedback == PairingFeedback::LogOnly;
  if (app.state->pairing_busy.exchange(true)) {
    if (!silent)
      message_box_async(
          app, tr("Die Verbindung wird gerade schon eingerichtet.", "The connection is already being set up."));
    return;
  }
  // A run that broke down must not leave pairing blocked for good; the exception
  // itself ends in the thread starter.
  struct BusyUntilReturn {
    State& state;
    ~BusyUntilReturn() { state.pairing_busy.store(false); }
  } busy{*app.state};
  PairingRun(app, silent, clock).run();
}

}  // namespace lumva
