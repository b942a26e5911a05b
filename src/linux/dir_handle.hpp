// Owns an open folder stream and closes it when it ends.
#pragma once

#include <dirent.h>

#include <memory>

namespace desktop {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace desktop
