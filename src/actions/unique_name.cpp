#include "actions/unique_name.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "actions/places.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

// The name split before its last dot, unless that dot comes first (".profile").
struct NameParts {
  std::string_view stem;
  std::string_view extension;
};

NameParts split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

fs::path numbered(const fs::path& folder, const NameParts& parts, long number) {
  // The pattern "{} ({}){}".
  std::string name(parts.stem);
  name += " (" + std::to_string(number) + ")";
  name += parts.extension;
  return folder / name;
}

fs::path with_process_id(const fs::path& folder, std::string_view name) {
  return numbered(folder, split_name(name), static_cast<long>(::getpid()));
}

}  // namespace

fs::path unique_target_name(const fs::path& folder, std::string_view name) {
  const fs::path plain = folder / name;
  if (!exists_following_links(plain)) return plain;
  const NameParts parts = split_name(name);
  for (int n = NAME_NUMBER_FIRST; n <= NAME_NUMBER_LAST; ++n) {
    fs::path candidate = numbered(folder, parts, n);
    if (!exists_following_links(candidate)) return candidate;
  }
  return with_process_id(folder, name);
}

ClaimFailure ClaimFailure::of(glib::Error error) {
  const Kind kind = error.has_errno(EEXIST) ? Kind::taken : Kind::failed;
  return ClaimFailure{kind, std::move(error)};
}

std::expected<void, ClaimFailure> as_claim(glib::Result<> created) {
  if (created) return {};
  return std::unexpected(ClaimFailure::of(std::move(created.error())));
}

std::expected<fs::path, ClaimFailure> claim_free_name(const fs::path& folder, std::string_view name,
                                                      const NameClaim& claim) {
  const NameParts parts = split_name(name);
  const auto attempt = [&](const fs::path& candidate) -> std::expected<void, ClaimFailure> {
    if (exists_following_links(candidate))
      return std::unexpected(ClaimFailure::of(glib::Error::from_errno("claim " + candidate.string(), EEXIST)));
    return claim(candidate);
  };
  fs::path candidate = folder / name;
  for (int n = NAME_NUMBER_FIRST - 1; n <= NAME_NUMBER_LAST; ++n) {
    if (n >= NAME_NUMBER_FIRST) candidate = numbered(folder, parts, n);
    auto claimed = attempt(candidate);
    if (claimed) return candidate;
    if (!claimed.error().taken()) return std::unexpected(std::move(claimed.error()));
  }
  candidate = with_process_id(folder, name);
  auto claimed = claim(candidate);
  if (claimed) return candidate;
  return std::unexpected(std::move(claimed.error()));
}

}  // namespace lumva
