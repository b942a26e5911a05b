#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

namespace desktop {

enum class ReadBytesError {
  unreadable,  // cannot be opened or read, or is no regular file
  too_large,   // holds more than the limit
};

// For a caller that judges the size itself: one byte less than the most, so the
// byte that shows the end still fits.
inline constexpr std::size_t NO_SIZE_LIMIT = std::numeric_limits<std::size_t>::max() - 1;

// The whole regular file, at most `limit` bytes of it. A FIFO or a device node is
// refused before it is read, so it cannot block the caller.
std::expected<std::vector<unsigned char>, ReadBytesError> read_bytes(const std::filesystem::path& path,
                                                                     std::size_t limit);

// Writes all of `bytes` to the descriptor, going on after short writes and
// interruptions. False on the first error (errno tells it).
bool write_all(int fd, std::string_view bytes);

}  // namespace desktop
