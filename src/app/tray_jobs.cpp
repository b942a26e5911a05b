#include "app/tray_jobs.hpp"

#include <sys/stat.h>

#include "app/autostart.hpp"
#include "app/pairing.hpp"
#include "core/app_folder.hpp"
#include "core/dialogs.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/store.hpp"
#include "service/contract.hpp"
#include "service/http_client.hpp"
#include "service/unpair.hpp"

namespace lumva {
namespace {

// Nothing in the reply matters: the device is dropped on this PC whatever the
// service says or whether it answers at all.
void send_unpair(const Device& device) {
  if (auto client = http_client(SERVICE_TIMEOUT_SECS)) unpair_call(*client, device.device_token);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void pair_job(const AppHandle& app) { start_pairing(app, PairingFeedback::Dialogs); }

void reset_permissions_job(const AppHandle& app) {
  save_permissions(app, {});
  message_box(app, tr("Alle Freigaben sind zurückgesetzt. Lumva fragt am PC wieder vor jeder Aktion.",
                      "All permissions are reset. Lumva asks on the PC again before every action."));
}

void unpair_job(const AppHandle& app) {
  auto device = current_device(app);
  if (!device) {
    message_box(app, tr("Dieser PC ist nicht mit Lumva verbunden.", "This PC is not connected with Lumva."));
    return;
  }
  bool confirmed = confirm_box(app,
                               tr("Verbindung zu Lumva trennen? Lumva kann dann auf diesem PC nichts mehr ausführen.",
                                  "Disconnect from Lumva? Lumva can then no longer do anything on this PC."),
                               tr("Trennen", "Disconnect"), tr("Abbrechen", "Cancel"));
  if (!confirmed) return;
  send_unpair(*device);
  // Only the device this job asked about: a PC paired again meanwhile keeps its
  // new device.
  forget_device_with_token(app, device->device_token);
  message_box(app, tr("Die Verbindung ist getrennt.", "The connection is closed."));
}

void toggle_autostart_job(const AppHandle& app, const shell::TrayCheckItem& autostart_item) {
  (void)set_autostart(!autostart_enabled());
  // The marker tells the first-run job that the user has chosen; it never creates
  // the app folder on its own.
  if (auto marker = app_file_path(app, "autostart_set"); marker && is_folder(marker->parent_path())) {
    log_if_failed(write_marker(*marker));
  }
  (void)autostart_item.set_checked(autostart_enabled());
}

}  // namespace lumva
