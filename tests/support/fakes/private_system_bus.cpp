#include "support/fakes/private_system_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {
namespace {

class PrivateSystemBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // GTestDBus takes over the session's variables; the session keeps its own bus.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    g_test_dbus_up(bus_);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), 1);
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  void TearDown() override {
    // Stopping, not taking down: GLib's shared connections may outlive the tests.
    g_test_dbus_stop(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};

}  // namespace

::testing::Environment* install_private_system_bus() {
  return ::testing::AddGlobalTestEnvironment(new PrivateSystemBus);
}

}  // namespace support
