#include "actions/cloud/cloud_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "actions/arg_number.hpp"
#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "actions/sanitize_file_name.hpp"
#include "actions/unique_name.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/results.hpp"
#include "linux/file_bytes.hpp"
#include "linux/rename_no_replace.hpp"
#include "linux/unique_fd.hpp"
#include "service/cloud_file.hpp"
#include "service/progress.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

std::string question(bool move, const std::string& name, const std::string& size, const std::string& folder) {
  if (move)
    return tr("Lumva möchte „" + name + "“ (" + size + ") aus deiner Lumva Cloud nach „" + folder +
                  "“ verschieben.\n\nDanach kommt die Datei in der Cloud in den Papierkorb der Cloud.",
              "Lumva wants to move “" + name + "” (" + size + ") from your Lumva Cloud to “" + folder +
                  "”.\n\nAfterwards the file in the cloud goes to the cloud trash.");
  return tr("Lumva möchte „" + name + "“ (" + size + ") aus deiner Lumva Cloud nach „" + folder + "“ speichern.",
            "Lumva wants to save “" + name + "” (" + size + ") from your Lumva Cloud to “" + folder + "”.");
}

fs::path part_path(const fs::path& final_path) {
  fs::path part = final_path;
  part += PART_FILE_SUFFIX;
  return part;
}

// The file being written next to its final name; removed unless it got that name.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    fd_.close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Creates "<free name>.lumva-part"; a part file left from before is never reused.
  bool create(const fs::path& folder, std::string_view name) {
    const auto claimed = claim_free_name(folder, name, [&](const fs::path& candidate) {
      const fs::path part = part_path(candidate);
      desktop::UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (!fd.valid()) return as_claim(std::unexpected(glib::Error::from_errno("create " + part.string(), errno)));
      fd_ = std::move(fd);
      path_ = part;
      return std::expected<void, ClaimFailure>();
    });
    if (!claimed) log_error(claimed.error().error);
    return claimed.has_value();
  }

  bool write(std::string_view piece) { return desktop::write_all(fd_.get(), piece); }

  // On disk for good, then under the first free name in `folder`. The final path.
  std::optional<fs::path> finish(const fs::path& folder, std::string_view name) {
    if (::fsync(fd_.get()) != 0 || !fd_.close()) return std::nullopt;
    const auto final_path = claim_free_name(folder, name, [&](const fs::path& candidate) {
      return as_claim(desktop::rename_no_replace(path_, candidate));
    });
    if (!final_path) {
      log_error(final_path.error().error);
      return std::nullopt;
    }
    path_.clear();
    return *final_path;
  }

 private:
  desktop::UniqueFd fd_;
  fs::path path_;
};

}  // namespace

ActionResult action_download_from_cloud(const ActionJob& job, std::string_view id, const Json& args) {
  const std::string_view place = arg_str(args, "place");
  auto pinned = PinnedPath::pin(place.empty() ? "downloads" : place, arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath* folder = &pinned->resolved();
  // Written through the folder held since the check: the body may arrive minutes
  // after the answer, when the folder's name may lead elsewhere.
  const fs::path held = pinned->held_target();
  if (!is_folder_following_links(held)) return fail_result(CODE_NOT_FOLDER);

  const std::string name = sanitize_file_name(arg_str(args, "name"));
  // No file action makes or touches a hidden name (".profile" runs at the next login).
  if (name.starts_with('.')) return fail_result(CODE_HIDDEN);
  const bool move = arg_bool(args, "move");
  const std::uint64_t size = arg_whole_number(args, "size").value_or(0);
  std::string asked = question(move, name, size_text(size, is_german()), folder->display);
  if (auto refused = ask_consent(job, std::move(asked), move ? OfferAlways::No : OfferAlways::Yes))
    return std::move(*refused);
  if (auto moved = pinned->recheck(CODE_WRITE_FAILED)) return std::move(*moved);
  report_progress(job, std::string(id));
  // A body longer than announced is not the file the user allowed; 0 means unknown.
  const auto most_bytes = size > 0 ? std::optional(size) : std::nullopt;

  // The bytes go straight to disk as they arrive, so memory stays flat whatever
  // the service sends; the part file exists only once the service answered with
  // the file, and never outlives a failure.
  PartFile part;
  bool write_failed = false;
  const auto fetched = fetch_cloud_file(job, std::string(id),
                                        CloudFileReceiver{
                                            .begin =
                                                [&] {
                                                  write_failed = !part.create(held, name);
                                                  return !write_failed;
                                                },
                                            .piece =
                                                [&](std::string_view piece) {
                                                  write_failed = !part.write(piece);
                                                  return !write_failed;
                                                },
                                        },
                                        most_bytes);
  if (!fetched) {
    if (fetched.error() == CloudFileError::not_found) return fail_result(CODE_CLOUD_NOT_FOUND);
    if (fetched.error() == CloudFileError::refused && write_failed) return fail_result(CODE_WRITE_FAILED);
    return fail_result(CODE_DOWNLOAD_FAILED);
  }

  // The final name is chosen only now that the whole body is here.
  const auto final_path = part.finish(held, name);
  if (!final_path) return fail_result(CODE_WRITE_FAILED);
  return done_result(Json{{"saved_as", folder->display + "/" + file_name_text(*final_path).value_or(name)}});
}

}  // namespace lumva
