#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace lumva {

// The most one copy or move may take along.
inline constexpr std::uint64_t COPY_MAX_FILES = 5000;
inline constexpr std::uint64_t COPY_MAX_BYTES = 4294967296;  // 4 GiB, itself allowed

struct MeasuredSource {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// What a copy of `path` would take: one file, or every non-folder entry of the
// tree. None when the tree may not be copied: a symbolic link inside it, a part
// that cannot be read, or more than COPY_MAX_FILES files or COPY_MAX_BYTES bytes.
std::optional<MeasuredSource> folder_size(const std::filesystem::path& path);

}  // namespace lumva
