// The real Settings portal: xdg-desktop-portal with its GTK backend, which follows
// GNOME's settings (gsettings on dconf) live. Started on the session bus for the life
// of the object and gone from the bus when it ends. Needs the display of
// tests/support/run-session.sh.
#pragma once

#include <memory>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace support {

inline constexpr const char* PORTAL_BUS_NAME = "org.freedesktop.portal.Desktop";

class SettingsPortal {
 public:
  // Null when the portal did not answer in time.
  static std::unique_ptr<SettingsPortal> start();
  ~SettingsPortal();
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;

 private:
  SettingsPortal() = default;
  TempFolder folder_;
  std::unique_ptr<ChildProcess> backend_;
  std::unique_ptr<ChildProcess> frontend_;
};

// Whether a bus name has an owner on the session bus now.
bool session_name_owned(const char* name);

}  // namespace support
