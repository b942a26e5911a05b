#pragma once

#include <string>

namespace lumva {

// The service base URL: an https origin without path and without trailing slash.
// The shipped program has it built in; the test host reads it from the environment.
// Defined in exactly one of src/config/shipped.cpp and src/config/testhost.cpp.
std::string service_base_url();

}  // namespace lumva
