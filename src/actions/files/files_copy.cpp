#include "actions/files/files_copy.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/files/copy_tree.hpp"
#include "actions/files/folder_size.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "actions/unique_name.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/results.hpp"
#include "linux/rename_no_replace.hpp"
#include "linux/trash_path.hpp"
#include "service/progress.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

// ", 3 files" for a folder, nothing for a file.
std::string files_text(bool folder, std::uint64_t files) {
  if (!folder) return {};
  if (files == 1) return tr(", 1 Datei", ", 1 file");
  const std::string count = std::to_string(files);
  return tr(", " + count + " Dateien", ", " + count + " files");
}

std::string question(bool is_move, const std::string& source, const std::string& size, const std::string& files,
                     const std::string& target) {
  const std::string what = source + "“ (" + size + files + ") nach „" + target;
  const std::string what_en = source + "” (" + size + files + ") to “" + target;
  if (is_move) return tr("Lumva möchte „" + what + "“ verschieben.", "Lumva wants to move “" + what_en + "”.");
  return tr("Lumva möchte „" + what + "“ kopieren.", "Lumva wants to copy “" + what_en + "”.");
}

// A half-made copy goes to the trash, under its real name while the folder still is
// the one checked; otherwise, or where the trash cannot take it, it is removed, since
// it holds nothing the user did not have before.
void clear_away(const PinnedPath& folder, const fs::path& partial) {
  if (!folder.recheck(CODE_WRITE_FAILED)) {
    const auto trashed = desktop::trash_path(folder.resolved().target / partial.filename());
    if (trashed) return;
    log_error(trashed.error());
  }
  std::error_code ignored;
  fs::remove_all(partial, ignored);
}

// Copies under the first free name in the held folder. The final path, or none when
// the copy failed (then no part of it stays under the target name).
std::optional<fs::path> copy_to_free_name(const fs::path& source, const PinnedPath& folder, std::string_view name) {
  std::optional<fs::path> partial;
  const auto claimed = claim_free_name(folder.held_target(), name, [&](const fs::path& candidate) {
    auto copied = copy_dir_recursive(source, candidate);
    if (copied) return std::expected<void, ClaimFailure>();
    if (!copied.error().target_made) return as_claim(std::unexpected(std::move(copied.error().error)));
    // The name was ours by then: whatever went wrong inside, even an EEXIST, is no taken name.
    partial = candidate;
    return std::expected<void, ClaimFailure>(std::unexpected(ClaimFailure::failed(std::move(copied.error().error))));
  });
  if (claimed) return *claimed;
  log_error(claimed.error().error);
  if (partial) clear_away(folder, *partial);
  return std::nullopt;
}

}  // namespace

ActionResult action_copy_move(const ActionJob& job, std::string_view id, const Json& args, CopyOrMove mode) {
  const bool is_move = mode == CopyOrMove::Move;
  const std::string_view place = arg_str(args, "place");
  auto pinned_source = PinnedPath::pin(place, arg_str(args, "path"));
  if (!pinned_source) return std::move(pinned_source.error());
  const ResolvedPath* source = &pinned_source->resolved();
  if (source->target == source->place_dir) return fail_result(CODE_OUTSIDE);

  const std::string_view target_place = arg_str(args, "target_place");
  const auto target_code = [](ActionResult failed) {
    if (failed.detail == CODE_NOT_FOUND) return fail_result(CODE_TARGET_NOT_FOUND);
    return failed;
  };
  auto pinned_folder = PinnedPath::pin(target_place.empty() ? place : target_place, arg_str(args, "target_path"));
  if (!pinned_folder) return target_code(std::move(pinned_folder.error()));
  const ResolvedPath* folder = &pinned_folder->resolved();
  if (!is_folder_following_links(pinned_folder->held_target())) return fail_result(CODE_TARGET_NOT_FOUND);

  const auto canonical_source = canonical_path(source->target);
  const auto canonical_folder = canonical_path(folder->target);
  if (!canonical_source || !canonical_folder) return fail_result(CODE_NOT_FOUND);
  // Into itself or one of its own subfolders.
  if (is_within(*canonical_folder, *canonical_source)) return fail_result(CODE_SAME_PLACE);
  if (is_move && canonical_source->parent_path() == *canonical_folder) return fail_result(CODE_SAME_PLACE);

  // Measured where a link at the top leads, since that is what a copy takes along.
  const auto measured = folder_size(*canonical_source);
  if (!measured) return fail_result(CODE_TOO_LARGE);

  const std::string name = file_name_text(source->target).value_or(std::string());
  const bool source_is_folder = is_folder_following_links(source->target);
  std::string asked = question(is_move, source->display, size_text(measured->bytes, is_german()),
                               files_text(source_is_folder, measured->files), folder->display);
  if (auto refused = ask_consent(job, std::move(asked), is_move ? OfferAlways::No : OfferAlways::Yes))
    return std::move(*refused);
  // Both are checked once more, then used only through what was held since the check.
  if (auto moved = pinned_source->recheck(CODE_WRITE_FAILED)) return std::move(*moved);
  if (auto moved = pinned_folder->recheck(CODE_WRITE_FAILED)) return target_code(std::move(*moved));
  report_progress(job, std::string(id));

  const auto saved_as = [&](const fs::path& final_path) {
    return folder->display + "/" + file_name_text(final_path).value_or(name);
  };

  if (is_move) {
    const auto renamed = claim_free_name(pinned_folder->held_target(), name, [&](const fs::path& candidate) {
      return as_claim(desktop::rename_no_replace(pinned_source->held_entry(), candidate));
    });
    if (renamed) return done_result(Json{{"saved_as", saved_as(*renamed)}});
    // Another file system, say: copy, and let the source go only once the copy is whole.
  }

  const auto copied = copy_to_free_name(pinned_source->held_target(), *pinned_folder, name);
  if (!copied) return fail_result(CODE_WRITE_FAILED);
  Json data{{"saved_as", saved_as(*copied)}};
  // The source goes to the trash only while its name still stands for what was copied.
  if (is_move) {
    bool trashed = false;
    if (!pinned_source->recheck(CODE_NOT_FOUND)) {
      const auto outcome = desktop::trash_path(source->target);
      log_if_failed(outcome);
      trashed = outcome.has_value();
    }
    data[trashed ? "moved" : "move_failed"] = true;
  }
  return done_result(std::move(data));
}

}  // namespace lumva
