#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/wire.hpp"

namespace lumva {

// Reports battery, disk, memory, uptime, volume, dark mode, system, desktop and
// computer name. Sources that cannot be read drop their key; never fails after consent.
ActionResult action_system_info(const ActionJob& job, std::string_view id, const Json& args);

// The number on the first "key:" line of /proc/meminfo text that parses.
std::optional<std::uint64_t> meminfo_value(std::string_view text, std::string_view key);

// Whole hours of /proc/uptime text: its first word in seconds, decimal digits with
// an optional fraction; none for anything else. Past 2^64 - 1 hours, that most.
std::optional<std::uint64_t> uptime_hours_of(std::string_view uptime_text);

// The value of the first "key=value" line of os-release text, outer double quotes removed.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key);

// The lines of a text, split at "\n" (a final line without one counts).
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace lumva
