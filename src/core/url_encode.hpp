#pragma once

// Percent-encoding as browsers apply it to each part of a URL.

#include <string>
#include <string_view>

namespace lumva {

// Each set holds the one before it plus a few ASCII characters; every byte of a
// non-ASCII character is in all of them.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `bytes` to `out` with every byte of `set` written as "%XX" (upper-case hex).
void percent_encode_into(std::string& out, std::string_view bytes, EncodeSet set);

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace lumva
