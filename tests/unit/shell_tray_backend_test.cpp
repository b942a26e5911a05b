#include <gtest/gtest.h>

#include <vector>

#include "shell/tray_backend.hpp"

namespace {

using shell::TrayBackend;

TEST(TrayBackend, ChoiceBySituation) {
  struct Case {
    bool watcher, loaded, x11;
    std::optional<TrayBackend> expected;
  };
  const std::vector<Case> cases = {
      {true, true, true, TrayBackend::Indicator},
      {true, true, false, TrayBackend::Indicator},
      {false, true, true, TrayBackend::StatusIcon},  // X11 without a tray host: the XEmbed icon
      {true, false, true, TrayBackend::StatusIcon},  // a host, but no library
      {false, false, true, TrayBackend::StatusIcon},
      {false, true, false, TrayBackend::Indicator},  // Wayland: registers once a host comes
      {true, false, false, std::nullopt},
      {false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::choose_tray_backend({c.watcher, c.loaded, c.x11}), c.expected) << c.watcher << c.loaded << c.x11;
  }
}

}  // namespace
