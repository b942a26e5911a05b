#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "service/wire.hpp"

namespace lumva {

// Bounds of one search, over all of its places.
inline constexpr std::size_t FIND_MAX_ENTRIES = 60000;
inline constexpr std::chrono::seconds FIND_MAX_TIME{15};
inline constexpr std::size_t FIND_MAX_MATCHES = 50;
inline constexpr unsigned FIND_MAX_DEPTH = 7;  // the place folder is depth 0

// Carries out "find_files": entries whose name holds `query`, in the places asked
// for or in SEARCH_PLACES.
ActionResult action_find_files(const ActionJob& job, std::string_view id, const Json& args);

// One place to walk: its key (reported with each match) and its folder.
struct SearchRoot {
  std::string key;
  std::filesystem::path dir;
};

struct FindMatch {
  std::string place;
  std::string path;  // relative to the place folder, parts joined with "/"
  bool folder = false;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  bool operator==(const FindMatch&) const = default;
};

struct FindOutcome {
  std::vector<FindMatch> matches;  // in the order found
  bool complete = true;            // false when a bound stopped the walk
};

using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

// The walk behind find_files: depth first over a stack, each folder read whole in
// the order the system returns it, hidden names and protected folders skipped,
// symbolic links never followed. `lowered_query` is already lower-cased; the
// time bound is measured with `now` from the walk's first call of it.
FindOutcome search_roots(const std::vector<SearchRoot>& roots, std::string_view lowered_query, const MonotonicNow& now);

}  // namespace lumva
