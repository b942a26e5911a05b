#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "glib/error.hpp"

namespace lumva {

// Log file size above which the file is started afresh before the next line.
inline constexpr std::uintmax_t LOG_SIZE_LIMIT = 262144;

// Sets LOG_PATH, the one process-wide log file. Only the first call with a
// non-empty path counts; later calls change nothing.
void set_log_path(const std::filesystem::path& path);

// LOG_PATH, or none while it is not set.
std::optional<std::filesystem::path> log_path();

// Appends "<unix seconds> <text>\n" to LOG_PATH in one write; does nothing
// without a path and never reports a failure. Never pass a token or file content.
void log_line(std::string_view text);

// Logs a failed step by its cause ("failed: <operation>: <cause>").
void log_error(const glib::Error& error);
// The same for an outcome; nothing on success.
void log_if_failed(const glib::Result<>& outcome);

}  // namespace lumva
