#pragma once

#include <optional>
#include <type_traits>

namespace shell {

// Runs a program callback underneath a C signal handler, where an exception must not
// unwind: it ends here, and the caller gets no value (or false for a void callback).
template <typename Fn, typename T = std::invoke_result_t<Fn&>>
auto no_throw(Fn&& fn) -> std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> {
  try {
    if constexpr (std::is_void_v<T>) {
      fn();
      return true;
    } else {
      return fn();
    }
  } catch (...) {
    return {};
  }
}

}  // namespace shell
