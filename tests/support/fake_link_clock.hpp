// A clock for the service link whose waits cost nothing: `sleep` only records the
// wait and moves the clock forward, so a test sees which wait the code chose.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/link_clock.hpp"

namespace support {

class FakeLinkClock final : public lumva::LinkClock {
 public:
  std::chrono::steady_clock::time_point now() override;
  void sleep(std::chrono::milliseconds duration) override;

  std::vector<std::chrono::milliseconds> sleeps() const;
  // True once at least `count` waits were recorded before `limit` passed.
  bool wait_for_sleeps(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed_{0};
  std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace support
