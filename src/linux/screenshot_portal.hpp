// A screenshot through the XDG desktop portal, which shows its own dialog on the PC.
#pragma once

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace desktop {

enum class PortalFailure { DeclinedOnPc, CaptureFailed, TooLarge };

// How long the portal's answer is awaited after the call went through.
inline constexpr std::chrono::seconds PORTAL_ANSWER_WAIT{60};

// The portal request's outcome as its Response signal leaves it.
struct PortalSlot {
  struct Pending {};
  std::variant<Pending, std::string /* uri */, PortalFailure> state;
};

// Handles the portal's Response (u a{sv}) and writes the slot.
void on_portal_response(GVariant* parameters, PortalSlot& slot);

// "lumva{pid}n{counter}" and the request object path the portal will answer on.
std::string portal_handle_token(std::uint32_t counter);
std::string portal_request_path(const std::string& unique_name, const std::string& handle_token);

// Asks the portal for a screenshot and waits for its answer on a private main context
// of this thread. The picture file's bytes; the file is deleted afterwards. A file of
// more than `max_bytes` is not read (TooLarge).
std::expected<std::vector<std::uint8_t>, PortalFailure> portal_screenshot(
    std::size_t max_bytes, std::chrono::steady_clock::duration answer_wait = PORTAL_ANSWER_WAIT);

}  // namespace desktop
