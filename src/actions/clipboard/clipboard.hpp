#pragma once

#include <chrono>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// The action thread gives up on a clipboard operation after this long.
inline constexpr std::chrono::seconds CLIPBOARD_WAIT{5};
// At most this many characters of the clipboard go to the service.
inline constexpr std::size_t CLIPBOARD_MAX_CHARS = 8000;
// The question shows at most this many characters of the text to put there.
inline constexpr std::size_t CLIPBOARD_PREVIEW_CHARS = 300;

// Carries out "clipboard_get": the text on the clipboard, cut to CLIPBOARD_MAX_CHARS.
ActionResult action_clipboard_get(const ActionJob& job);

// Carries out "clipboard_set": puts the "text" argument, unchanged, on the clipboard.
ActionResult action_clipboard_set(const ActionJob& job, const Json& args);

// The first CLIPBOARD_PREVIEW_CHARS characters, with "…" when there are more.
std::string clipboard_preview(std::string_view text);

}  // namespace lumva
