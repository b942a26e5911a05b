#pragma once

#include <filesystem>

namespace desktop {

// Renames `from` to `to` only if nothing is at `to`, also when another program
// creates `to` at the same moment. 0 on success, else the errno (EEXIST: taken).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace desktop
