#include "actions/cloud/cloud_upload.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/results.hpp"
#include "linux/file_bytes.hpp"
#include "linux/trash_path.hpp"
#include "service/progress.hpp"
#include "service/upload.hpp"

namespace lumva {
namespace {

std::string question(bool move, const std::string& display, const std::string& size, std::string_view cloud_folder) {
  const std::string folder(cloud_folder);
  const std::string folder_de = folder.empty() ? "" : " (Ordner „" + folder + "“)";
  const std::string folder_en = folder.empty() ? "" : " (folder “" + folder + "”)";
  if (move)
    return tr("Lumva möchte „" + display + "“ (" + size + ") in deine Lumva Cloud verschieben" + folder_de +
                  ".\n\nDanach kommt die Datei am PC in den Papierkorb.",
              "Lumva wants to move “" + display + "” (" + size + ") into your Lumva Cloud" + folder_en +
                  ".\n\nAfterwards the file on the PC goes to the recycle bin.");
  return tr("Lumva möchte „" + display + "“ (" + size + ") in deine Lumva Cloud hochladen" + folder_de + ".",
            "Lumva wants to upload “" + display + "” (" + size + ") to your Lumva Cloud" + folder_en + ".");
}

}  // namespace

ActionResult action_upload_to_cloud(const ActionJob& job, std::string_view id, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath& resolved = pinned->resolved();
  // Measured and later read through the descriptor held since the check.
  const std::filesystem::path held = pinned->held_target();
  struct stat info;
  if (::stat(held.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return fail_result(CODE_NOT_FILE);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > CLOUD_UPLOAD_MAX_BYTES) return fail_result(CODE_TOO_LARGE);

  const bool move = arg_bool(args, "move");
  std::string asked = question(move, resolved.display, size_text(size, is_german()), arg_str(args, "cloud_folder"));
  if (auto refused = ask_consent(job, std::move(asked), OfferAlways::No)) return std::move(*refused);
  if (auto moved = pinned->recheck(CODE_NOT_READABLE)) return std::move(*moved);
  report_progress(job, std::string(id));

  // Bounded again here: the file may have grown since it was measured.
  auto bytes = desktop::read_bytes(held, CLOUD_UPLOAD_MAX_BYTES);
  if (!bytes)
    return fail_result(bytes.error() == desktop::ReadBytesError::too_large ? CODE_TOO_LARGE : CODE_NOT_READABLE);

  const std::string name = file_name_text(resolved.target).value_or(std::string());
  auto reply = upload_file(job, std::string(id), name, std::move(*bytes));
  if (!reply) return fail_result(reply.error());

  Json data{{"stored", reply->is_object() && reply->contains("name") ? (*reply)["name"] : Json()}};
  // The upload may have taken minutes: the name goes to the trash only while it
  // still stands for the file that was sent.
  if (move) {
    bool trashed = false;
    if (!pinned->recheck(CODE_NOT_FOUND)) {
      const auto outcome = desktop::trash_path(resolved.target);
      log_if_failed(outcome);
      trashed = outcome.has_value();
    }
    data[trashed ? "moved" : "move_failed"] = true;
  }
  return done_result(std::move(data));
}

}  // namespace lumva
