#include "linux/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace desktop {

glib::Result<> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto failed = [&] { return std::unexpected(glib::Error::from_errno("rename to " + to.string(), errno)); };
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return failed();
  // A file system without the flag: a hard link is just as exclusive (files only).
  if (::link(from.c_str(), to.c_str()) != 0) return failed();
  ::unlink(from.c_str());
  return {};
}

}  // namespace desktop
