#include "app/first_run_autostart.hpp"

#include "app/autostart.hpp"
#include "core/app_folder.hpp"
#include "core/log.hpp"

namespace lumva {

void first_run_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item) {
  if (auto marker = app_file_path(app, "autostart_set")) {
    if (!marker_present(*marker)) {
      // Without the marker the next start tries again, so an entry that could not
      // be written this time is not given up on.
      if (set_autostart(true)) log_if_failed(write_marker(*marker));
    } else if (autostart_enabled()) {
      // Keeps the Exec line on the program of the latest start; a user who turned
      // sign-in start off keeps it off.
      (void)set_autostart(true);
    }
  }
  (void)autostart_item.set_checked(autostart_enabled());
}

}  // namespace lumva
