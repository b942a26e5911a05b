#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/state.hpp"

namespace lumva {

// Start-up loaders; each falls back to its default on any file problem and
// never changes a file.
std::optional<Device> load_device();
// Keeps only the entries of `known_kinds` (the kinds table lives above this layer).
PermissionMap load_permissions(std::span<const std::string_view> known_kinds);
std::uint64_t read_policy_rev();

// Copy of the stored device; none when not paired or the lock is poisoned.
std::optional<Device> current_device(const AppHandle& app);

// Stores (or, for none, forgets) the paired device, restarts the policy history
// at revision 0 and calls the device observer.
void set_device(const AppHandle& app, std::optional<Device> device);

// Registers what happens after the stored device changed (the app tells its main
// window); replaces an earlier observer. It runs on the thread that changed the device.
void watch_device(const AppHandle& app, std::function<void()> observer);

// Clears the device as `set_device` with none does, but only while the stored
// device still holds `device_token`; checked and cleared as one step, so a device
// paired meanwhile is never dropped. True when it cleared.
bool forget_device_with_token(const AppHandle& app, std::string_view device_token);

// The steps below belong to one device's policy: each is checked and done as one
// step with set_device, so nothing of a dropped or replaced device's policy lands
// on the device stored now. Each is false, and changes nothing, once `owner` is no
// longer the stored device.

// Raises the `policy_rev` counter to `rev` when that is higher; the previous value
// when it did.
std::optional<std::uint64_t> raise_policy_rev(const AppHandle& app, const Device& owner, std::uint64_t rev);
// set_permission_mode for a policy of `owner`.
bool set_policy_mode(const AppHandle& app, const Device& owner, std::string_view kind, std::string_view mode);
// Marks `rev` as taken over: the `policy_done` counter, then "policy_rev.txt"
// (a failed write goes to the log, as with every save of the store).
bool finish_policy_revision(const AppHandle& app, const Device& owner, std::uint64_t rev);

// Copy of the permission map; empty when the lock is poisoned.
PermissionMap permissions_snapshot(const AppHandle& app);

// The mode of `kind`: "always", "off", or "ask" when there is no entry.
std::string permission_mode(const AppHandle& app, std::string_view kind);

// Sets one kind's mode ("ask" removes its entry) and saves the whole map.
// Takes the store lock; callers may hold `policy_lock`, never the map's lock.
void set_permission_mode(const AppHandle& app, std::string_view kind, std::string_view mode);

// Writes `map` to "permissions.json", drops the legacy "allowed.json" and
// replaces the map in memory.
void save_permissions(const AppHandle& app, PermissionMap map);

}  // namespace lumva
