#pragma once

#include <optional>

namespace shell {

enum class TrayBackend {
  Indicator,   // a StatusNotifierItem through libayatana-appindicator3 / libappindicator3
  StatusIcon,  // GTK's XEmbed status icon, for X11 sessions without a tray host
};

struct TraySituation {
  bool watcher_present = false;   // someone owns org.kde.StatusNotifierWatcher
  bool indicator_loaded = false;  // an indicator library could be loaded
  bool x11 = false;               // the display is an X11 display
};

// The indicator where a tray host listens; the status icon on X11 otherwise; without
// either host the indicator still, as it registers once a tray host appears. None when
// nothing can show an icon.
std::optional<TrayBackend> choose_tray_backend(const TraySituation& situation);

}  // namespace shell
