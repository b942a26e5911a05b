#pragma once

#include <expected>
#include <filesystem>

#include "glib/error.hpp"

namespace lumva {

struct CopyFailure {
  glib::Error error;
  // Something now lies under the target name that this copy made; false when the
  // very first step failed (the name was taken, say), so nothing is to clear away.
  bool target_made = false;
};

// Copies a file, or a folder with everything in it, to `target`, which must not
// exist; nothing existing is ever replaced. Files keep their content and
// permission bits; folders get rwxrwxrwx less the umask. Only the source itself
// may be a symbolic link (it is followed); a link, FIFO, socket or device inside
// a folder ends the copy, as does any other error. Returns the first error.
std::expected<void, CopyFailure> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target);

}  // namespace lumva
