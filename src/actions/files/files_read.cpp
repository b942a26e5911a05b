#include "actions/files/files_read.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/file_bytes.hpp"
#include "service/progress.hpp"
#include "service/upload.hpp"

namespace fs = std::filesystem;

namespace lumva {

ActionResult action_read_file(const ActionJob& job, std::string_view id, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath& resolved = pinned->resolved();
  // Measured and later read through the descriptor held since the check, so the size
  // asked about and the bytes sent belong to the same file.
  const fs::path held = pinned->held_target();
  std::error_code error;
  if (!fs::is_regular_file(held, error)) return fail_result(CODE_NOT_FILE);
  std::uint64_t size = fs::file_size(held, error);
  if (error) size = 0;
  if (size > READ_MAX_BYTES) return fail_result(CODE_TOO_LARGE);
  if (size == 0) return fail_result(CODE_EMPTY);

  const std::string amount = size_text(size, is_german());
  std::string question =
      tr("Lumva möchte „" + resolved.display + "“ (" + amount +
             ") lesen.\n\nDer Inhalt wird dafür an Lumva übertragen. In deiner Lumva Cloud wird keine Kopie abgelegt.",
         "Lumva wants to read “" + resolved.display + "” (" + amount +
             ").\n\nThe content is sent to Lumva for this. No copy is stored in your Lumva Cloud.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);

  if (auto moved = pinned->recheck(CODE_NOT_READABLE)) return std::move(*moved);
  const std::string action_id(id);
  report_progress(job, action_id);
  // Bounded again here: the file may have grown since it was measured.
  auto bytes = desktop::read_bytes(held, READ_MAX_BYTES);
  if (!bytes)
    return fail_result(bytes.error() == desktop::ReadBytesError::too_large ? CODE_TOO_LARGE : CODE_NOT_READABLE);
  const std::string name = file_name_text(resolved.target).value_or(std::string());
  auto uploaded = upload_file(job, action_id, name, std::move(*bytes));
  if (!uploaded) return fail_result(uploaded.error());
  return done_result(Json{{"size", size}});
}

}  // namespace lumva
