#pragma once

#include <filesystem>

#include "glib/error.hpp"

namespace desktop {

// Renames `from` to `to` only if nothing is at `to`, also when another program
// creates `to` at the same moment. The error keeps the errno (EEXIST: taken).
glib::Result<> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace desktop
