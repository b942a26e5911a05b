#pragma once

// The host of a URL as browsers read it: an IPv6 address in brackets, an IPv4
// address in any of its number forms, a domain mapped to ASCII, or for other
// schemes than the special ones an opaque host.

#include <optional>
#include <string>
#include <string_view>

namespace lumva {

// The host in its serialised form ("[::1]", "127.0.0.1", "xn--bcher-kva.example"),
// or none when browsers refuse it. `opaque` is true for the non-special schemes.
std::optional<std::string> parse_url_host(std::string_view input, bool opaque);

}  // namespace lumva
