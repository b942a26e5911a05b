// UTF-8 checks, lossy decoding and trimming of Unicode white space.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

bool is_valid_utf8(std::string_view bytes);

// Each maximal invalid subsequence becomes one U+FFFD, as most decoders do.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes leading and trailing characters of the Unicode White_Space property.
// Ill-formed bytes are never white space, so they stay.
std::string_view trim_white_space(std::string_view text);

}  // namespace desktop
