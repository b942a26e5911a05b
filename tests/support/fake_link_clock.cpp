#include "support/fake_link_clock.hpp"

#include <thread>

namespace support {

std::chrono::steady_clock::time_point FakeLinkClock::now() {
  std::lock_guard lock(mutex_);
  return start_ + elapsed_;
}

void FakeLinkClock::sleep(std::chrono::milliseconds duration) {
  {
    std::lock_guard lock(mutex_);
    elapsed_ += duration;
    sleeps_.push_back(duration);
  }
  changed_.notify_all();
  // A loop that only waits would otherwise spin at full speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<std::chrono::milliseconds> FakeLinkClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

bool FakeLinkClock::wait_for_sleeps(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return sleeps_.size() >= count; });
}

}  // namespace support
