#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

// The error codes a failed result carries in its detail, the same in every executor.
inline constexpr std::string_view CODE_DISABLED = "disabled";
inline constexpr std::string_view CODE_CONFIRMED_LATE = "confirmed_late";
inline constexpr std::string_view CODE_UNKNOWN_PLACE = "unknown_place";
inline constexpr std::string_view CODE_OUTSIDE = "outside";
inline constexpr std::string_view CODE_HIDDEN = "hidden";
inline constexpr std::string_view CODE_NOT_FOUND = "not_found";
inline constexpr std::string_view CODE_APP_NOT_FOUND = "app_not_found";
inline constexpr std::string_view CODE_APP_AMBIGUOUS = "app_ambiguous";
inline constexpr std::string_view CODE_BLOCKED_APP = "blocked_app";
inline constexpr std::string_view CODE_START_FAILED = "start_failed";
inline constexpr std::string_view CODE_BAD_URL = "bad_url";
inline constexpr std::string_view CODE_OPEN_FAILED = "open_failed";
inline constexpr std::string_view CODE_EMPTY = "empty";
inline constexpr std::string_view CODE_NOT_FOLDER = "not_folder";
inline constexpr std::string_view CODE_NOT_FILE = "not_file";
inline constexpr std::string_view CODE_NOT_READABLE = "not_readable";
inline constexpr std::string_view CODE_BLOCKED_TYPE = "blocked_type";
inline constexpr std::string_view CODE_PRINT_FAILED = "print_failed";
inline constexpr std::string_view CODE_TOO_LARGE = "too_large";
inline constexpr std::string_view CODE_EXISTS = "exists";
inline constexpr std::string_view CODE_BAD_NAME = "bad_name";
inline constexpr std::string_view CODE_WRITE_FAILED = "write_failed";
inline constexpr std::string_view CODE_TRASH_FAILED = "trash_failed";
inline constexpr std::string_view CODE_SAME_PLACE = "same_place";
inline constexpr std::string_view CODE_TARGET_NOT_FOUND = "target_not_found";
inline constexpr std::string_view CODE_UPLOAD_FAILED = "upload_failed";
inline constexpr std::string_view CODE_CLOUD_NOT_FOUND = "cloud_not_found";
inline constexpr std::string_view CODE_DOWNLOAD_FAILED = "download_failed";
inline constexpr std::string_view CODE_CAPTURE_FAILED = "capture_failed";
inline constexpr std::string_view CODE_DECLINED_ON_PC = "declined_on_pc";
inline constexpr std::string_view CODE_WINDOW_NOT_FOUND = "window_not_found";
inline constexpr std::string_view CODE_WINDOW_AMBIGUOUS = "window_ambiguous";
inline constexpr std::string_view CODE_NO_WINDOW_ACCESS = "no_window_access";
inline constexpr std::string_view CODE_WINDOW_FAILED = "window_failed";
inline constexpr std::string_view CODE_CLIPBOARD_EMPTY = "clipboard_empty";
inline constexpr std::string_view CODE_CLIPBOARD_FAILED = "clipboard_failed";
inline constexpr std::string_view CODE_SYSTEM_FAILED = "system_failed";
inline constexpr std::string_view CODE_POWER_FAILED = "power_failed";
inline constexpr std::string_view CODE_PAGE_MISSING = "page_missing";
inline constexpr std::string_view CODE_CRASHED = "crashed";

// Status "failed" with `code` as the detail and null data.
ActionResult fail_result(std::string_view code);
// Status "failed" with `code` as the detail and `data` (for the ambiguity codes).
ActionResult fail_result_with_data(std::string_view code, Json data);
// Status "declined", empty detail, null data.
ActionResult declined_result();
// Status "done" with the kind's data (null when it has none).
ActionResult done_result(Json data);
// Status "unsupported" with `prefix` followed by the received name, e.g.
// unsupported_result("unknown action ", kind).
ActionResult unsupported_result(std::string_view prefix, std::string_view name);

// The string under `key` when `args` is an object holding a string there; the
// empty text in every other case. Borrows from `args`; nothing is trimmed.
std::string_view arg_str(const Json& args, std::string_view key);

// The boolean under `key`; false for anything but a JSON true.
bool arg_bool(const Json& args, std::string_view key);

}  // namespace lumva
