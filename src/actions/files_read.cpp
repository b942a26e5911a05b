#include "actions/files_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <nlohmann/json.hpp>
#include <vector>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/places.hpp"
#include "core/results.hpp"
#include "linux/unique_fd.hpp"
#include "core/language.hpp"
#include "service/progress.hpp"
#include "service/upload.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

// The whole file, read in one buffer of its size. The limit holds even for a file
// that grows after it was measured, so memory stays bounded.
std::expected<std::vector<unsigned char>, std::string_view> read_whole(const fs::path& path, std::uint64_t expected) {
  const desktop::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::unexpected(CODE_NOT_READABLE);
  std::vector<unsigned char> bytes;
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(expected, READ_MAX_BYTES)) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() > READ_MAX_BYTES) return std::unexpected(CODE_TOO_LARGE);
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, READ_MAX_BYTES + 1));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(CODE_NOT_READABLE);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

ActionResult action_read_file(const ActionJob& job, std::string_view id, const Json& args) {
  auto resolved = resolve_place_path(arg_str(args, "place"), arg_str(args, "path"), true);
  if (!resolved) return std::move(resolved.error());
  std::error_code error;
  if (!fs::is_regular_file(resolved->target, error)) return fail_result(CODE_NOT_FILE);
  std::uint64_t size = fs::file_size(resolved->target, error);
  if (error) size = 0;
  if (size > READ_MAX_BYTES) return fail_result(CODE_TOO_LARGE);
  if (size == 0) return fail_result(CODE_EMPTY);

  const std::string amount = size_text(size, is_german());
  std::string question = tr(
      "Lumva möchte „" + resolved->display + "“ (" + amount +
          ") lesen.\n\nDer Inhalt wird dafür an Lumva übertragen. In deiner Lumva Cloud wird keine Kopie abgelegt.",
      "Lumva wants to read “" + resolved->display + "” (" + amount +
          ").\n\nThe content is sent to Lumva for this. No copy is stored in your Lumva Cloud.");
  if (auto refused = ask_consent(job, "read_file", std::move(question), false)) return std::move(*refused);

  const std::string action_id(id);
  report_progress(job, action_id);
  auto bytes = read_whole(resolved->target, size);
  if (!bytes) return fail_result(bytes.error());
  const std::string name = file_name_text(resolved->target).value_or(std::string());
  auto uploaded = upload_file(job, action_id, name, std::move(*bytes));
  if (!uploaded) return fail_result(uploaded.error());
  return done_result(Json{{"size", size}});
}

}  // namespace lumva
