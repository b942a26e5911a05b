// A private stand-in for the system bus, for fake system services such as logind.
// Install it at namespace scope, before anything opens the system bus:
//   const auto* const SYSTEM_BUS = support::install_private_system_bus();
#pragma once

#include <gtest/gtest.h>

namespace support {

// Starts the bus before the first test and points DBUS_SYSTEM_BUS_ADDRESS at it.
::testing::Environment* install_private_system_bus();

}  // namespace support
