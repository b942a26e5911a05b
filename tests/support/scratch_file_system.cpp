#include "support/scratch_file_system.hpp"

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace support {

bool on_different_file_systems(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

ScratchFileSystem::ScratchFileSystem(const fs::path& at, std::uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    folder_ = at;
    mounted_ = true;
    return;
  }
  why_ = std::string("mount: ") + std::strerror(errno);
  std::string pattern = "/dev/shm/lumva-scratch-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    why_ += "; no /dev/shm";
    return;
  }
  if (!on_different_file_systems(pattern, at)) {
    ::rmdir(pattern.c_str());
    why_ += "; /dev/shm is the same file system";
    return;
  }
  folder_ = pattern;
}

ScratchFileSystem::~ScratchFileSystem() {
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  } else if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

}  // namespace support
