#pragma once

#include <string>
#include <string_view>

namespace desktop {

// This PC's host name, "PC" when GLib's is empty or blank.
std::string host_name();
// The rule behind host_name, for a given raw name.
std::string host_name_or_fallback(std::string_view raw);

}  // namespace desktop
