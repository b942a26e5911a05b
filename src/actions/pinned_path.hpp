// A place path held across the consent question. The question may stay open for a
// minute; meanwhile another program may swap a name on the way for a link that leads
// elsewhere. What the executor checked before asking is what it acts on afterwards.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "actions/places.hpp"
#include "linux/unique_fd.hpp"

namespace lumva {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class PinnedPath {
 public:
  // resolve_place_path with MustExist::Yes, then descriptors of the target and of the
  // folder that holds its name, opened along their canonical paths without following
  // any link, and the identities of the name, the target and that folder.
  static std::expected<PinnedPath, ActionResult> pin(std::string_view place, std::string_view path);

  const ResolvedPath& resolved() const { return resolved_; }

  // Resolves the same place and path by the same rules once more: their code when they
  // now refuse, "not_found" when the name now stands for another entry, leads to
  // another target or lies in another folder; none when all is as it was checked.
  // A name that is simply gone gets `gone_code`, the executor's own failure for what
  // it cannot reach any more.
  [[nodiscard]] std::optional<ActionResult> recheck(std::string_view gone_code) const;

  // Paths through the held descriptors, valid while this object lives: the target that
  // was checked, the folder that held its name, and the name inside that folder. They
  // lead there whatever the names on the way lead to by now.
  std::filesystem::path held_target() const;
  std::filesystem::path held_folder() const;
  std::filesystem::path held_entry() const;

 private:
  PinnedPath() = default;

  std::string place_, path_;
  ResolvedPath resolved_;
  std::filesystem::path entry_;  // the target without trailing separators
  desktop::UniqueFd target_fd_, folder_fd_;
  FileIdentity entry_id_, target_id_, folder_id_;
};

// Opens an absolute path one component at a time, never following a link (the last
// component included), so the result lies exactly where the text says. `flags` are for
// the last component; O_PATH serves when the object is only to be held.
desktop::UniqueFd open_without_links(const std::filesystem::path& absolute, int flags);

}  // namespace lumva
