#include "linux/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "linux/unique_fd.hpp"

namespace desktop {

std::expected<std::vector<unsigned char>, ReadBytesError> read_bytes(const std::filesystem::path& path,
                                                                     std::size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::unexpected(ReadBytesError::unreadable);
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return std::unexpected(ReadBytesError::too_large);
  // The size may have changed since anyone looked; it only sets the first guess,
  // and one byte more shows the end without a second buffer.
  std::vector<unsigned char> bytes(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled > limit) return std::unexpected(ReadBytesError::too_large);
    if (filled == bytes.size()) bytes.resize(std::min(std::max<std::size_t>(filled * 2, 65536), limit + 1));
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadBytesError::unreadable);
    }
    if (n == 0) {
      bytes.resize(filled);
      return bytes;
    }
    filled += static_cast<std::size_t>(n);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace desktop
