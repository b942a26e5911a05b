#include "actions/files/files_trash.hpp"

#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/results.hpp"
#include "linux/trash_path.hpp"

namespace fs = std::filesystem;

namespace lumva {

ActionResult action_trash_file(const ActionJob& job, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath* resolved = &pinned->resolved();
  if (resolved->target == resolved->place_dir) return fail_result(CODE_OUTSIDE);

  std::error_code error;
  const bool folder = fs::is_directory(resolved->target, error);
  std::string question = tr("Lumva möchte " + std::string(folder ? "den Ordner" : "die Datei") + " „" +
                                resolved->display + "“ in den Papierkorb legen.",
                            "Lumva wants to move " + std::string(folder ? "the folder" : "the file") + " “" +
                                resolved->display + "” to the recycle bin.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);

  // The trash takes a name and records where it came from, so it gets the name the
  // user sees, checked once more right before.
  if (auto moved = pinned->recheck(CODE_TRASH_FAILED)) return std::move(*moved);
  if (auto trashed = desktop::trash_path(resolved->target); !trashed) {
    log_error(trashed.error());
    return fail_result(CODE_TRASH_FAILED);
  }
  return done_result(Json());
}

}  // namespace lumva
