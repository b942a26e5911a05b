#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "linux/desktop.hpp"
#include "linux/utf8.hpp"

namespace desktop {

std::optional<std::string> read_text(const std::filesystem::path& path) {
  // Non-blocking open and the regular-file test keep a FIFO or a device node from
  // hanging the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  std::array<char, 16384> buffer;
  bool failed = false;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  if (failed || !is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_text_trimmed(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  return std::string(trim_white_space(*text));
}

}  // namespace desktop
