#pragma once

// Reading files and waiting for conditions in tests that run no GUI loop (GUI tests
// spin the loop with gui_harness.hpp's `spin_until`).

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace support {

// The whole file as bytes; none when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path);

// True once `condition` holds, asked every `step`; false when `limit` passed first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = std::chrono::milliseconds(10));

}  // namespace support
