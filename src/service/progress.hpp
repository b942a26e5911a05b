#pragma once

#include <string>

#include "service/wire.hpp"

namespace lumva {

// Tells the service that the allowed action `id` now does its longer work.
// Blocking; the reply is not read and failures are ignored.
void report_progress(const ActionJob& job, const std::string& id);

}  // namespace lumva
