#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// Reports firewalls, antivirus, updates, encryption, Secure Boot, screen lock,
// AppArmor and SELinux. Probes that do not apply leave their key out; changes nothing.
ActionResult action_security_check(const ActionJob& job, std::string_view id, const Json& args);

// Whether systemd reports the unit as active.
bool unit_is_active(std::string_view unit);

// Whether the block device (a name below /sys/class/block) is, or sits on, a
// dm-crypt mapping; seven levels at most.
bool is_dm_crypt(std::string_view name, unsigned depth);

// Whole days since the file (links followed) was last modified; none for a future time.
std::optional<std::uint64_t> file_age_days(const std::filesystem::path& path);

}  // namespace lumva
