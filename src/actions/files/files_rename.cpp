#include "actions/files/files_rename.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/files/file_types.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "actions/sanitize_file_name.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/rename_no_replace.hpp"
#include "linux/utf8.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

bool is_acceptable_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && sanitize_file_name(name) == name;
}

// A dangling link counts too: renaming onto it would remove it.
bool entry_exists(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// One rename that never replaces an entry, even one that appeared after the check.
std::optional<ActionResult> rename_refusing_to_replace(const fs::path& from, const fs::path& to) {
  const auto renamed = desktop::rename_no_replace(from, to);
  if (renamed) return std::nullopt;
  return fail_result(renamed.error().errno_code == EEXIST ? CODE_EXISTS : CODE_WRITE_FAILED);
}

}  // namespace

ActionResult action_rename(const ActionJob& job, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath* resolved = &pinned->resolved();
  if (resolved->target == resolved->place_dir) return fail_result(CODE_OUTSIDE);

  const std::string new_name(desktop::trim_white_space(arg_str(args, "new_name")));
  if (!is_acceptable_name(new_name)) return fail_result(CODE_BAD_NAME);
  std::error_code error;
  // Neither a blocked file into a harmless name nor the other way round.
  if (fs::is_regular_file(resolved->target, error) &&
      is_blocked_extension(file_extension(new_name)) != is_blocked_type(resolved->target))
    return fail_result(CODE_BLOCKED_TYPE);
  if (!resolved->target.has_parent_path()) return fail_result(CODE_OUTSIDE);
  const fs::path new_path = resolved->target.parent_path() / new_name;
  if (entry_exists(new_path)) return fail_result(CODE_EXISTS);

  std::string question = tr("Lumva möchte „" + resolved->display + "“ umbenennen in „" + new_name + "“.",
                            "Lumva wants to rename “" + resolved->display + "” to “" + new_name + "”.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);

  // Renamed inside the folder that was checked, whatever its name leads to by now.
  if (auto moved = pinned->recheck(CODE_WRITE_FAILED)) return std::move(*moved);
  if (auto failed = rename_refusing_to_replace(pinned->held_entry(), pinned->held_folder() / new_name))
    return std::move(*failed);
  return done_result(Json{{"renamed_to", new_name}});
}

}  // namespace lumva
