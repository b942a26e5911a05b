#pragma once

#include <chrono>
#include <functional>

namespace support {

// Checks `ready` every 20 ms until it holds; false when `limit` passed first.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds limit);

}  // namespace support
