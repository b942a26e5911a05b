#include "actions/pinned_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "core/results.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

FileIdentity identity_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

enum class Links { Follow, DoNotFollow };

std::optional<FileIdentity> identity_at(const fs::path& path, Links links) {
  struct stat info;
  const int rc = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  return identity_of(info);
}

std::optional<FileIdentity> identity_of_fd(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return identity_of(info);
}

// The kernel's name for an open descriptor; lookups through it reach the object the
// descriptor holds, not whatever a name leads to now.
fs::path descriptor_path(const desktop::UniqueFd& fd) { return fs::path("/proc/self/fd") / std::to_string(fd.get()); }

fs::path without_trailing_separators(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace

desktop::UniqueFd open_without_links(const fs::path& absolute, int flags) {
  desktop::UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::optional<std::string> last;
  for (const fs::path& part : absolute.relative_path()) {
    if (part.empty()) continue;
    if (last) {
      at = desktop::UniqueFd(::openat(at.get(), last->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!at.valid()) return at;
    }
    last = part.native();
  }
  if (!last) return at;
  desktop::UniqueFd opened(::openat(at.get(), last->c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  struct stat info;
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
  if (opened.valid() && (::fstat(opened.get(), &info) != 0 || S_ISLNK(info.st_mode))) return {};
  return opened;
}

std::expected<PinnedPath, ActionResult> PinnedPath::pin(std::string_view place, std::string_view path) {
  auto resolved = resolve_place_path(place, path, MustExist::Yes);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  PinnedPath pinned;
  pinned.place_ = place;
  pinned.path_ = path;
  pinned.resolved_ = std::move(*resolved);
  pinned.entry_ = without_trailing_separators(pinned.resolved_.target);

  const auto not_found = [] { return std::unexpected(fail_result(CODE_NOT_FOUND)); };
  const auto canonical_target = canonical_path(pinned.entry_);
  const auto canonical_folder = canonical_path(pinned.entry_.parent_path());
  if (!canonical_target || !canonical_folder) return not_found();
  pinned.target_fd_ = open_without_links(*canonical_target, O_PATH);
  pinned.folder_fd_ = open_without_links(*canonical_folder, O_PATH | O_DIRECTORY);
  if (!pinned.target_fd_.valid() || !pinned.folder_fd_.valid()) return not_found();

  const auto target_id = identity_of_fd(pinned.target_fd_.get());
  const auto folder_id = identity_of_fd(pinned.folder_fd_.get());
  const auto entry_id = identity_at(pinned.held_entry(), Links::DoNotFollow);
  if (!target_id || !folder_id || !entry_id) return not_found();
  pinned.target_id_ = *target_id;
  pinned.folder_id_ = *folder_id;
  pinned.entry_id_ = *entry_id;
  // What was held must be what the checked names led to; a swap right now shows here.
  if (pinned.recheck(CODE_NOT_FOUND)) return not_found();
  return pinned;
}

std::optional<ActionResult> PinnedPath::recheck(std::string_view gone_code) const {
  auto again = resolve_place_path(place_, path_, MustExist::Yes);
  if (!again) {
    if (again.error().detail == CODE_NOT_FOUND && !identity_at(entry_, Links::DoNotFollow))
      return fail_result(gone_code);
    return std::move(again.error());
  }
  if (identity_at(entry_, Links::DoNotFollow) != entry_id_ || identity_at(entry_, Links::Follow) != target_id_ ||
      identity_at(entry_.parent_path(), Links::Follow) != folder_id_)
    return fail_result(CODE_NOT_FOUND);
  return std::nullopt;
}

fs::path PinnedPath::held_target() const { return descriptor_path(target_fd_); }

fs::path PinnedPath::held_folder() const { return descriptor_path(folder_fd_); }

fs::path PinnedPath::held_entry() const { return held_folder() / entry_.filename(); }

}  // namespace lumva
