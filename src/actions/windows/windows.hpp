#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/wire.hpp"

namespace lumva {

struct ClientWindow {
  std::string title;
  std::string app;
  std::uint32_t window = 0;
};

inline constexpr std::size_t MAX_LISTED_WINDOWS = 60;

// The window a normalized target names: one window, the titles of the candidates
// when the matches belong to several programs, or neither when nothing matches.
struct WindowChoice {
  std::optional<ClientWindow> window;
  std::vector<std::string> candidates;
};
WindowChoice choose_window(const std::vector<ClientWindow>& windows, const std::string& target);

// The user's top-level windows as the window manager publishes them, top-most first;
// empty without an X11 connection.
std::vector<ClientWindow> list_client_windows();

ActionResult action_list_windows(const ActionJob& job, std::string_view id, const Json& args);
// Minimizes, maximizes, brings to the front or closes the window the target names.
ActionResult action_window(const ActionJob& job, std::string_view id, const Json& args);

}  // namespace lumva
