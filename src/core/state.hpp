#pragma once

// src/core/ holds what every part shares: this `State` and its locks, the store and
// the app folder, atomic files, the log, the language, `ActionJob` and `ActionResult`
// with their statuses and codes, and the JSON helpers. It uses glib, shell and linux.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/guarded.hpp"

namespace lumva {

struct Device {
  std::string server;
  std::string device_id;
  std::string device_token;
  bool operator==(const Device&) const = default;
};

inline constexpr std::string_view MODE_ALWAYS = "always";
inline constexpr std::string_view MODE_ASK = "ask";
inline constexpr std::string_view MODE_OFF = "off";

// Kind text to mode text; holds only "always" and "off".
using PermissionMap = std::unordered_map<std::string, std::string>;

// One policy to take over: the device whose reply carried it, the wished modes as
// received and the revision.
struct PolicyTakeOver {
  Device owner;
  std::map<std::string, std::string> modes;
  std::uint64_t rev = 0;
};

// The one shared state, created by setup and alive until the process ends.
struct State {
  State(std::optional<Device> device_in, PermissionMap permissions_in, std::uint64_t rev)
      : device(std::move(device_in)), permissions(std::move(permissions_in)), policy_rev(rev), policy_done(rev) {}

  Guarded<std::optional<Device>> device;
  Guarded<PermissionMap> permissions;
  std::atomic<std::uint64_t> policy_rev{0};
  std::atomic<std::uint64_t> policy_done{0};
  // Held by a take-over from start to end; poisoned when one broke down while
  // holding it, after which no take-over does anything.
  Guarded<std::monostate> policy_lock;
  // The one take-over that waits for `policy_lock` behind the open one; a newer
  // revision replaces it instead of queueing another.
  std::mutex waiting_take_over_lock;
  std::optional<PolicyTakeOver> waiting_take_over;
  std::atomic<bool> pairing_busy{false};
  // Serialises copy, change and save of the permission map, so two writers never
  // lose each other's change; also keeps the device file and value in step.
  std::mutex store_lock;
  // Called after the device changed; set by the app.
  Guarded<std::function<void()>> device_observer;
};

}  // namespace lumva
