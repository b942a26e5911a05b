#pragma once

namespace shell {

// The aspects of a window that the window-state file saves and restores.
enum class StateFlags : unsigned {
  None = 0,
  Size = 1u << 0,
  Position = 1u << 1,
  Maximized = 1u << 2,
  Decorations = 1u << 3,
  Fullscreen = 1u << 4,
  All = (1u << 5) - 1,
};

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
  return static_cast<StateFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool has_flag(StateFlags set, StateFlags flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

}  // namespace shell
