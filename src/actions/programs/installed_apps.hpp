#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace lumva {

// One program as GIO lists it: its display name (untrimmed) and desktop file id.
struct AppEntry {
  std::string name;
  std::string id;
};

// A listing is reused this long, so a burst of program actions reads the desktop entries once.
inline constexpr std::chrono::seconds APP_LIST_MAX_AGE{120};

// The programs GIO would show, in its order, blocked ones included; fresh or from the
// cache. A fresh listing also replaces the set of blocked ids. `now` is the monotonic
// time the cache age is measured against.
std::vector<AppEntry> list_installed_apps(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// True when the last fresh listing found the program with exactly this id blocked.
bool is_blocked_app_id(std::string_view id);

// Starts the program with this desktop file id, without files, looked up afresh. False
// when it is gone or GIO could not start it.
bool launch_installed_app(std::string_view id);

}  // namespace lumva
