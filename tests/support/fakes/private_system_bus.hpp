// A private stand-in for the system bus, for fake system services such as logind.
// Install it at namespace scope, before anything opens the system bus:
//   const auto* const SYSTEM_BUS = bus_fixture::install_private_system_bus();
#pragma once

#include <gtest/gtest.h>

namespace bus_fixture {

// Starts the bus before the first test and points DBUS_SYSTEM_BUS_ADDRESS at it.
::testing::Environment* install_private_system_bus();

}  // namespace bus_fixture
