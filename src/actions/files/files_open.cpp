#include "actions/files/files_open.hpp"

#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/files/openable_file.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/open_path.hpp"

namespace fs = std::filesystem;

namespace lumva {

ActionResult action_open_folder(const ActionJob& job, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath& resolved = pinned->resolved();
  std::error_code error;
  if (!fs::is_directory(pinned->held_target(), error)) return fail_result(CODE_NOT_FOLDER);

  std::string question = tr("Lumva möchte den Ordner „" + resolved.display + "“ in der Dateiverwaltung öffnen.",
                            "Lumva wants to open the folder “" + resolved.display + "” in the file manager.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  // The opener gets a name, not a descriptor: checked once more right before.
  if (auto moved = pinned->recheck(CODE_OPEN_FAILED)) return std::move(*moved);
  if (!desktop::open_path(resolved.target)) return fail_result(CODE_OPEN_FAILED);
  return done_result(Json());
}

ActionResult action_open_file(const ActionJob& job, const Json& args) {
  auto pinned = resolve_openable_file(args);
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath& resolved = pinned->resolved();

  std::string question = tr("Lumva möchte die Datei „" + resolved.display + "“ öffnen.",
                            "Lumva wants to open the file “" + resolved.display + "”.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);

  // The opener gets a name, not a descriptor: checked once more right before.
  if (auto moved = pinned->recheck(CODE_OPEN_FAILED)) return std::move(*moved);
  if (!desktop::open_path(resolved.target)) return fail_result(CODE_OPEN_FAILED);
  return done_result(Json());
}

}  // namespace lumva
