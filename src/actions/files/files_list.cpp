#include "actions/files/files_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/pinned_path.hpp"
#include "actions/places.hpp"
#include "actions/text_utf8.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/dir_handle.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

using desktop::DirHandle;

struct FolderEntry {
  std::string name;
  std::string sort_key;  // the lower-cased name
  std::uint64_t size = 0;
  bool folder = false;
  std::uint64_t modified = 0;
};

std::vector<FolderEntry> read_entries(DIR* dir, const std::string& folder) {
  std::vector<FolderEntry> entries;
  const int dir_fd = ::dirfd(dir);
  const bool has_slash = !folder.empty() && folder.back() == '/';
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view raw_name(entry->d_name);
    if (raw_name.front() == '.') continue;
    if (is_protected_path(folder + (has_slash ? "" : "/") + std::string(raw_name))) continue;
    struct stat info;
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FolderEntry record;
    record.name = desktop::decode_utf8_lossy(raw_name);
    record.sort_key = lower_full(record.name);
    record.folder = S_ISDIR(info.st_mode);
    record.size = record.folder ? 0 : static_cast<std::uint64_t>(info.st_size);
    record.modified = modified_seconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    entries.push_back(std::move(record));
  }
  return entries;
}

}  // namespace

ActionResult action_list_folder(const ActionJob& job, const Json& args) {
  auto pinned = PinnedPath::pin(arg_str(args, "place"), arg_str(args, "path"));
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath* resolved = &pinned->resolved();
  if (!is_folder_following_links(pinned->held_target())) return fail_result(CODE_NOT_FOLDER);

  std::string question = tr("Lumva möchte den Inhalt von „" + resolved->display + "“ ansehen.",
                            "Lumva wants to look at the contents of “" + resolved->display + "”.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);

  if (auto moved = pinned->recheck(CODE_NOT_READABLE)) return std::move(*moved);
  // Read through the descriptor held since the check.
  const DirHandle dir(::opendir(pinned->held_target().c_str()));
  if (!dir) return fail_result(CODE_NOT_READABLE);
  std::vector<FolderEntry> entries = read_entries(dir.get(), resolved->target.native());

  // std::string compares bytes as unsigned char, which is UTF-8 code point order.
  std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    if (a.folder != b.folder) return a.folder;
    return a.sort_key < b.sort_key;
  });
  const std::size_t total = entries.size();
  if (entries.size() > LIST_MAX_ENTRIES) entries.resize(LIST_MAX_ENTRIES);

  Json list = Json::array();
  for (const FolderEntry& entry : entries)
    list.push_back(
        Json{{"name", entry.name}, {"folder", entry.folder}, {"size", entry.size}, {"modified", entry.modified}});
  return done_result(Json{{"entries", std::move(list)}, {"folder", resolved->display}, {"total", total}});
}

}  // namespace lumva
