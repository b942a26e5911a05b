#include "app/startup_jobs.hpp"

#include <thread>

#include "app/pairing.hpp"
#include "app/poll_loop.hpp"
#include "core/app_folder.hpp"
#include "core/log.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"

namespace lumva {

void pair_on_start_job(const AppHandle& app) {
  std::this_thread::sleep_for(PAIR_ON_START_DELAY);
  start_pairing(app, PairingFeedback::Dialogs);
}

bool claim_pairing_offer(const AppHandle& app) {
  auto marker = app_file_path(app, "pairing_offered");
  if (!marker) return false;
  if (marker_present(*marker)) return false;
  // No marker for a paired PC, so a later start without a device still offers.
  if (current_device(app)) return false;
  log_if_failed(write_marker(*marker));
  return true;
}

void offer_pairing_job(const AppHandle& app) {
  if (!claim_pairing_offer(app)) return;
  std::this_thread::sleep_for(PAIRING_OFFER_DELAY);
  start_pairing(app, PairingFeedback::LogOnly);
}

void poll_thread_main(const AppHandle& app) { run_poll_loop(app); }

void start_poll_thread(const AppHandle& app) {
  spawn_detached(
      "poll", [app] { poll_thread_main(app); },
      [app] {
        std::this_thread::sleep_for(POLL_RESTART_WAIT);
        start_poll_thread(app);
      });
}

}  // namespace lumva
