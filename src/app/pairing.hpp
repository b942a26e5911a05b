#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/link_clock.hpp"
#include "core/app_handle.hpp"

namespace lumva {

// How a pairing run tells the user how it went: in dialogs, or only in the log.
enum class PairingFeedback { Dialogs, LogOnly };

// Connects this PC with a Lumva account; only one run at a time. Blocks the calling
// worker thread through its dialogs and polling.
void start_pairing(const AppHandle& app, PairingFeedback feedback);
// The same with another clock for the deadline and the 2 s between polls.
void start_pairing(const AppHandle& app, PairingFeedback feedback, LinkClock& clock);

// Whether a code or poll token may go into the connect page's URL and header:
// ASCII letters, digits, "-", "_" and "." only; the empty text is safe.
bool is_safe_token(std::string_view text);

// The message that shows the code, valid for `expires_in` seconds (whole minutes).
std::string pairing_code_message(const std::string& code, std::uint64_t expires_in);

}  // namespace lumva
