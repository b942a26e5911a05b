#include "actions/files/copy_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "linux/dir_handle.hpp"
#include "linux/file_bytes.hpp"
#include "linux/unique_fd.hpp"

namespace fs = std::filesystem;
using desktop::UniqueFd;

namespace lumva {
namespace {

using desktop::DirHandle;

constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr int CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
// Bytes per copy_file_range call; the kernel may do fewer.
constexpr std::size_t RANGE_CHUNK = std::size_t{1} << 30;

glib::Error last_error(std::string operation) { return glib::Error::from_errno(std::move(operation), errno); }
std::string in_name(std::string_view step, const char* name) { return std::string(step) + " " + name; }

// The kernel's answers that only mean "not here": the plain loop does it instead.
bool range_unsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF ||
         error == EPERM;
}

// From the start to the end of `in`, which `size` says how long it was.
glib::Result<> copy_bytes(int in, int out, std::uint64_t size) {
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, RANGE_CHUNK, 0);
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
      continue;
    }
    // The end; a file system that answers 0 early leaves the rest to the loop below.
    if (n == 0 && copied >= size) return {};
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (range_unsupported(errno)) break;
    return std::unexpected(last_error("copy_file_range"));
  }
  std::array<char, 256 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error("read"));
    }
    if (!desktop::write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n))))
      return std::unexpected(last_error("write"));
  }
}

// `in` is an open regular file; `out_dir`/`name` is created for it.
std::expected<void, CopyFailure> copy_file_at(int in, const struct stat& info, int out_dir, const char* name) {
  UniqueFd out(::openat(out_dir, name, CREATE_FLAGS, 0600));
  if (!out.valid()) return std::unexpected(CopyFailure{last_error(in_name("create", name)), false});
  glib::Result<> copied = copy_bytes(in, out.get(), static_cast<std::uint64_t>(info.st_size));
  if (copied && ::fchmod(out.get(), info.st_mode & 0777) != 0)
    copied = std::unexpected(last_error(in_name("chmod", name)));
  if (!out.close() && copied) copied = std::unexpected(last_error(in_name("close", name)));
  if (!copied) return std::unexpected(CopyFailure{std::move(copied.error()), true});
  return {};
}

std::expected<void, CopyFailure> copy_entry_at(int in_dir, const char* name, int out_dir);

// `in` is an open folder; `out_dir`/`name` is created for it and filled.
std::expected<void, CopyFailure> copy_folder_at(UniqueFd in, int out_dir, const char* name) {
  if (::mkdirat(out_dir, name, 0777) != 0)
    return std::unexpected(CopyFailure{last_error(in_name("mkdir", name)), false});
  const auto failed = [](glib::Error error) { return std::unexpected(CopyFailure{std::move(error), true}); };
  const UniqueFd out(::openat(out_dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!out.valid()) return failed(last_error(in_name("open", name)));
  DIR* const opened = ::fdopendir(in.get());
  if (!opened) return failed(last_error(in_name("read folder", name)));
  const DirHandle dir(opened);
  (void)in.release();  // the folder handle closes it now
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return failed(last_error(in_name("read folder", name)));
      return {};
    }
    const std::string_view entry_name(entry->d_name);
    if (entry_name == "." || entry_name == "..") continue;
    if (auto copied = copy_entry_at(::dirfd(dir.get()), entry->d_name, out.get()); !copied)
      return failed(std::move(copied.error().error));
  }
}

// Opens what `in_dir`/`name` (or a path, with AT_FDCWD) names for copying: a
// regular file or a folder, nothing else. `follow` lets the source itself be a link.
glib::Result<UniqueFd> open_source(int in_dir, const char* name, bool follow, struct stat& info) {
  const auto unsupported = [&] { return std::unexpected(glib::Error::from_errno(in_name("copy", name), ENOTSUP)); };
  // Looked at before opening, so a device or FIFO is never opened at all.
  if (::fstatat(in_dir, name, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return std::unexpected(last_error(in_name("stat", name)));
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return unsupported();
  UniqueFd fd(::openat(in_dir, name, follow ? READ_FLAGS & ~O_NOFOLLOW : READ_FLAGS));
  if (!fd.valid()) return std::unexpected(last_error(in_name("open", name)));
  // Checked again on the open file: the entry may have been swapped meanwhile.
  const auto type = info.st_mode & S_IFMT;
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error(in_name("stat", name)));
  if ((info.st_mode & S_IFMT) != type) return unsupported();
  return fd;
}

std::expected<void, CopyFailure> copy_opened(UniqueFd in, const struct stat& info, int out_dir, const char* name) {
  if (S_ISDIR(info.st_mode)) return copy_folder_at(std::move(in), out_dir, name);
  return copy_file_at(in.get(), info, out_dir, name);
}

std::expected<void, CopyFailure> copy_entry_at(int in_dir, const char* name, int out_dir) {
  struct stat info;
  auto in = open_source(in_dir, name, false, info);
  if (!in) return std::unexpected(CopyFailure{std::move(in.error()), false});
  return copy_opened(std::move(*in), info, out_dir, name);
}

}  // namespace

std::expected<void, CopyFailure> copy_dir_recursive(const fs::path& source, const fs::path& target) {
  struct stat info;
  auto in = open_source(AT_FDCWD, source.c_str(), true, info);
  if (!in) return std::unexpected(CopyFailure{std::move(in.error()), false});
  return copy_opened(std::move(*in), info, AT_FDCWD, target.c_str());
}

}  // namespace lumva
