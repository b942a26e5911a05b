// The two web pages of the fake: the start page and the connect page.
#pragma once

#include <string>

namespace fake {

std::string launch_page(const std::string& extra_script);
std::string connect_page(const std::string& code, bool pair_header_seen, const std::string& extra_script);

}  // namespace fake
