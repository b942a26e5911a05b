#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumva {

// A value behind a mutex that remembers when an exception escaped while it was
// held ("poisoned"). Readers of a poisoned value get nothing; writers change nothing.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Copy of the value; none when poisoned.
  std::optional<T> read() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    return value_;
  }

  // Replaces the value; false (and no change) when poisoned.
  bool replace(T value) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    value_ = std::move(value);
    return true;
  }

  // Runs `fn` on the value under the lock. An exception from `fn` poisons the lock
  // and is passed on. Returns none when already poisoned.
  template <typename Fn>
  auto with(Fn&& fn) -> std::optional<decltype(fn(std::declval<T&>()))>
  requires(!std::is_void_v<decltype(fn(std::declval<T&>()))>) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      return fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  // Same for an `fn` without a result; false when already poisoned.
  template <typename Fn>
  requires std::is_void_v<decltype(std::declval<Fn>()(std::declval<T&>()))>
  bool with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
      fn(value_);
      return true;
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace lumva
