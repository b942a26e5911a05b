#pragma once

// src/service/ is the link to the Lumva service: this contract, the wire readers, the
// HTTP client and the calls. It uses core and the layers below.
//
// The service contract in one place: every path this program calls or opens on the
// Lumva service, and the time-out of its calls. Headers are built by http_client.hpp
// (`bearer_header`); the wire records and their readers live in wire.hpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/service_url.hpp"

namespace lumva {

inline constexpr std::string_view PATH_NEXT = "/api/desktop/next";
inline constexpr std::string_view PATH_RESULT = "/api/desktop/result";
inline constexpr std::string_view PATH_PROGRESS = "/api/desktop/progress";
inline constexpr std::string_view PATH_UPLOAD = "/api/desktop/upload";
inline constexpr std::string_view PATH_PAIR_START = "/api/desktop/pair/start";
inline constexpr std::string_view PATH_PAIR_POLL = "/api/desktop/pair/poll";
inline constexpr std::string_view PATH_UNPAIR = "/api/desktop/unpair";
// The main window's start page.
inline constexpr std::string_view PATH_LAUNCH = "/launch";
// The page that connects this PC, in the main window and in the pairing flow.
inline constexpr std::string_view PATH_CONNECT_PAGE = "/pc/connect";

// Every call's whole time limit, in seconds.
inline constexpr std::uint64_t SERVICE_TIMEOUT_SECS = 40;
// An upload may carry a large file.
inline constexpr std::uint64_t UPLOAD_TIMEOUT_SECS = 600;

// The service base URL followed by `path`.
inline std::string service_url(std::string_view path) { return service_base_url() + std::string(path); }

}  // namespace lumva
