#include "support/private_system_bus.hpp"

#include <gio/gio.h>

#include <cstdlib>

namespace bus_fixture {
namespace {

class PrivateSystemBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // GTestDBus sets the session address; keep the real session bus for the session.
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = session ? session : "";
    g_test_dbus_up(bus_);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), 1);
    if (session) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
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

}  // namespace bus_fixture
