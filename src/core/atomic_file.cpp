#include "core/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace lumva {
namespace {

namespace fs = std::filesystem;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closing can report a late write error, so the writer checks it; the errno on failure.
  int close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string temp_suffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}()};
  return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(random() & 0xffffff) + ".tmp";
}

// A new file next to `target` that no one else has open; O_EXCL keeps a
// planted name from being reused.
glib::Result<std::pair<Fd, fs::path>> create_temp(const fs::path& target, mode_t mode) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  int code = EEXIST;
  for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
    fs::path temp = folder / ("." + target.filename().string() + temp_suffix());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return std::pair{Fd(fd), std::move(temp)};
    code = errno;
  }
  return std::unexpected(glib::Error::from_errno("create a temporary file in " + folder.string(), code));
}

void sync_folder(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

glib::Result<> write_file_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (path.empty() || !path.has_filename())
    return std::unexpected(glib::Error{"write " + path.string(), "no file name"});
  if (path.has_parent_path()) {
    // A failure here shows in the next step, with its own cause.
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
  }
  auto temp = create_temp(path, mode);
  if (!temp) return std::unexpected(temp.error());
  auto& [fd, temp_path] = *temp;
  const auto fail = [&](std::string step, int code) -> glib::Result<> {
    ::unlink(temp_path.c_str());
    return std::unexpected(glib::Error::from_errno(std::move(step) + " " + path.string(), code));
  };
  if (int code = write_all(fd.get(), bytes)) return fail("write", code);
  if (::fsync(fd.get()) != 0) return fail("sync", errno);
  if (int code = fd.close()) return fail("close", code);
  if (::rename(temp_path.c_str(), path.c_str()) != 0) return fail("rename over", errno);
  sync_folder(path);
  return {};
}

}  // namespace lumva
