#include "main/first_run_autostart.hpp"

#include <sys/stat.h>

#include "main/app_folder.hpp"
#include "main/atomic_file.hpp"
#include "main/autostart.hpp"

namespace lumva {

void first_run_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item) {
  if (auto marker = app_file_path(app, "autostart_set")) {
    struct stat info {};
    if (::stat(marker->c_str(), &info) != 0) {
      // Without the marker the next start tries again, so an entry that could not
      // be written this time is not given up on.
      if (set_autostart(true)) (void)write_file_atomic(*marker, "1", 0666);
    } else if (autostart_enabled()) {
      // Keeps the Exec line on the program of the latest start; a user who turned
      // sign-in start off keeps it off.
      (void)set_autostart(true);
    }
  }
  (void)autostart_item.set_checked(autostart_enabled());
}

}  // namespace lumva
