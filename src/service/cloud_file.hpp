#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/action_job.hpp"

namespace lumva {

enum class CloudFileError {
  not_found,  // the service has no cloud file for this action (404)
  failed,     // another status, no connection, a time-out, a body cut short
  refused,    // the receiver stopped taking the bytes
  too_long,   // the body is longer than the caller allowed
};

// Where the cloud file's bytes go as they arrive. `begin` runs once the service
// answered with the file, before the first byte; false from either stops the call.
struct CloudFileReceiver {
  std::function<bool()> begin;
  std::function<bool(std::string_view piece)> piece;
};

// Fetches the cloud file that belongs to download action `id` with
// "/api/desktop/file". The body is never held in memory as a whole. Success
// means every byte reached the receiver. With `most_bytes`, a longer body is read
// no further (nor handed on past that bound) and a Content-Length above it stops
// the call before `begin`. Without a client the call fails like a lost connection.
std::expected<void, CloudFileError> fetch_cloud_file(const ActionJob& job, const std::string& id,
                                                     const CloudFileReceiver& receiver,
                                                     std::optional<std::uint64_t> most_bytes = std::nullopt);

}  // namespace lumva
