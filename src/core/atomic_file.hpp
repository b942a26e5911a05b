#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "glib/error.hpp"

namespace lumva {

// Replaces `path` with `bytes` so that a reader or a crash never sees a partial
// file: missing parent folders are created (0777 before the umask), the bytes go
// to a fresh file in the same folder created with `mode` (before the umask),
// are synced, and that file is renamed over the target. On any failure the error
// names the step and its errno; the target is then as it was and no temporary
// file stays behind.
[[nodiscard]] glib::Result<> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace lumva
