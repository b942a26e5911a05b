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

// The most a reader of small files takes in: system files (/proc, /sys, /etc) and
// the program's own state files. Real ones hold a few KiB; a larger one is refused
// rather than held in memory.
inline constexpr std::size_t SMALL_FILE_MAX_BYTES = std::size_t{1} << 20;

// The whole regular file, at most `limit` bytes of it; a size above that is refused
// before anything is read. A FIFO or a device node is
// refused before it is read, so it cannot block the caller.
std::expected<std::vector<unsigned char>, ReadBytesError> read_bytes(const std::filesystem::path& path,
                                                                     std::size_t limit);

// Writes all of `bytes` to the descriptor, going on after short writes and
// interruptions. False on the first error (errno tells it).
bool write_all(int fd, std::string_view bytes);

}  // namespace desktop
