#pragma once

#include <cstdint>
#include <string>

namespace lumva {

// "512 B", "2 KB", "1.5 MB" ("1,5 MB" when german); halves round to even.
std::string size_text(std::uint64_t bytes, bool german);

// Whole seconds since the Unix epoch of a file time; 0 before the epoch and for
// a nanosecond part outside 0..999,999,999.
std::uint64_t modified_seconds(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace lumva
