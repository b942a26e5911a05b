#include "actions/files/folder_size.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/dir_handle.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

using desktop::DirHandle;

bool over_limits(const MeasuredSource& measured) {
  return measured.files > COPY_MAX_FILES || measured.bytes > COPY_MAX_BYTES;
}

}  // namespace

std::optional<MeasuredSource> folder_size(const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISDIR(info.st_mode)) return MeasuredSource{1, static_cast<std::uint64_t>(info.st_size)};

  MeasuredSource measured;
  std::vector<std::string> folders{path.native()};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    const DirHandle dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      struct stat entry_info;
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
      if (S_ISDIR(entry_info.st_mode)) {
        folders.push_back(folder + "/" + std::string(name));
      } else if (S_ISLNK(entry_info.st_mode)) {
        return std::nullopt;
      } else {
        ++measured.files;
        measured.bytes += static_cast<std::uint64_t>(entry_info.st_size);
      }
      if (over_limits(measured)) return std::nullopt;
    }
  }
  return measured;
}

}  // namespace lumva
