#include "actions/files/files_create.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <nlohmann/json.hpp>
#include <vector>

#include "actions/consent.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/unique_fd.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

// The nearest existing folder on the way to the target, and the names to make below it.
struct NewFolders {
  fs::path ancestor;               // canonical
  std::vector<std::string> names;  // top down
};

std::expected<NewFolders, ActionResult> nearest_ancestor(const ResolvedPath& resolved) {
  NewFolders plan;
  fs::path ancestor = resolved.target;
  do {
    if (!ancestor.has_relative_path()) return std::unexpected(fail_result(CODE_OUTSIDE));
    plan.names.insert(plan.names.begin(), ancestor.filename().native());
    ancestor = ancestor.parent_path();
  } while (!exists_following_links(ancestor));
  std::error_code error;
  const fs::path place = fs::canonical(resolved.place_dir, error);
  if (error) return std::unexpected(fail_result(CODE_NOT_FOUND));
  plan.ancestor = fs::canonical(ancestor, error);
  if (error) return std::unexpected(fail_result(CODE_NOT_FOUND));
  if (!is_within(plan.ancestor, place) || !fs::is_directory(plan.ancestor, error))
    return std::unexpected(fail_result(CODE_OUTSIDE));
  if (is_protected_path(plan.ancestor)) return std::unexpected(fail_result(CODE_HIDDEN));
  return plan;
}

// Makes the folders one below the other without following a link, so a link that
// turns up on the way cannot lead the new folders out of the place. The last one must
// be new: a folder that appeared in the meantime is not taken for ours.
std::optional<ActionResult> make_folders(const NewFolders& plan) {
  desktop::UniqueFd at(::open(plan.ancestor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i < plan.names.size(); ++i) {
    if (!at.valid()) return fail_result(CODE_WRITE_FAILED);
    const bool last = i + 1 == plan.names.size();
    const char* name = plan.names[i].c_str();
    if (::mkdirat(at.get(), name, 0777) != 0 && (errno != EEXIST || last))
      return fail_result(errno == EEXIST ? CODE_EXISTS : CODE_WRITE_FAILED);
    if (last) break;
    at = desktop::UniqueFd(::openat(at.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return std::nullopt;
}

}  // namespace

ActionResult action_create_folder(const ActionJob& job, const Json& args) {
  auto resolved = resolve_place_path(arg_str(args, "place"), arg_str(args, "path"), MustExist::No);
  if (!resolved) return std::move(resolved.error());
  if (exists_following_links(resolved->target)) return fail_result(CODE_EXISTS);
  auto plan = nearest_ancestor(*resolved);
  if (!plan) return std::move(plan.error());

  std::string question = tr("Lumva möchte den neuen Ordner „" + resolved->display + "“ anlegen.",
                            "Lumva wants to create the new folder “" + resolved->display + "”.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  if (auto failed = make_folders(*plan)) return std::move(*failed);
  return done_result(Json{{"created", resolved->display}});
}

}  // namespace lumva
