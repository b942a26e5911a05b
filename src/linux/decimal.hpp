// Numbers as system files and tools write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace desktop {

// An unsigned decimal with at most one leading "+" and nothing else around it; none
// for anything else or a value past the type's range.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace desktop
