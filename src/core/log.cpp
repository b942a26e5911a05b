#include "core/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace lumva {
namespace {

// LOG_PATH: published once and never freed, so readers on any thread need no lock.
std::atomic<const std::filesystem::path*> LOG_PATH{nullptr};

long long unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<long long>(seconds);
}

}  // namespace

void set_log_path(const std::filesystem::path& path) {
  if (path.empty() || LOG_PATH.load()) return;
  auto* fresh = new std::filesystem::path(path);
  const std::filesystem::path* expected = nullptr;
  if (!LOG_PATH.compare_exchange_strong(expected, fresh)) delete fresh;
}

std::optional<std::filesystem::path> log_path() {
  const auto* path = LOG_PATH.load();
  if (!path) return std::nullopt;
  return *path;
}

void log_line(std::string_view text) {
  const auto* path = LOG_PATH.load();
  if (!path) return;

  struct stat info {};
  if (::stat(path->c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > LOG_SIZE_LIMIT) {
    ::unlink(path->c_str());
  }

  // The whole line goes out in one write, so lines of two threads never mix.
  std::string line = std::to_string(unix_seconds());
  line += ' ';
  line += text;
  line += '\n';

  int fd = ::open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

void log_error(const glib::Error& error) { log_line("failed: " + error.text()); }

void log_if_failed(const glib::Result<>& outcome) {
  if (!outcome) log_error(outcome.error());
}

}  // namespace lumva
