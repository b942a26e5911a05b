#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "linux/desktop.hpp"
#include "linux/utf8.hpp"

namespace desktop {

std::optional<std::string> read_text_trimmed(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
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
  return std::string(trim_white_space(bytes));
}

}  // namespace desktop
