#pragma once

#include <optional>
#include <string>

namespace lumva {

// The service base URL: an https origin without path and without trailing slash.
// The shipped program has it built in; the test host reads it from the environment.
// Defined in exactly one of src/config/shipped.cpp and src/config/testhost.cpp.
std::string service_base_url();

// Why this build cannot run at all, or none: the test host refuses to start without
// the address of a test service, so it never reaches the real one.
std::optional<std::string> configuration_problem();

}  // namespace lumva
