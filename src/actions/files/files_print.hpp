#pragma once

#include <array>
#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

// Types the print spooler takes as they are; everything else goes through the office suite.
inline constexpr std::array<std::string_view, 10> SPOOLER_PRINT_TYPES = {"ps",   "pdf", "txt", "png",  "jpg",
                                                                         "jpeg", "gif", "tif", "tiff", "bmp"};

// A print program that hangs past this is killed and the print counts as failed.
inline constexpr std::chrono::milliseconds PRINT_JOB_BOUND = std::chrono::seconds(120);

// Carries out "print_file": prints a file of a place on the default printer.
ActionResult action_print_file(const ActionJob& job, const Json& args);

}  // namespace lumva
