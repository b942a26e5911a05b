#include "shell/tray_backend.hpp"

namespace shell {

std::optional<TrayBackend> choose_tray_backend(const TraySituation& s) {
  if (s.watcher_present && s.indicator_loaded) return TrayBackend::Indicator;
  if (s.x11) return TrayBackend::StatusIcon;
  if (s.indicator_loaded) return TrayBackend::Indicator;
  return std::nullopt;
}

}  // namespace shell
