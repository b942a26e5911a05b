#include "actions/files/files_find.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/file_format.hpp"
#include "actions/places.hpp"
#include "actions/text_utf8.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/dir_handle.hpp"
#include "linux/utf8.hpp"
#include "service/progress.hpp"

namespace lumva {
namespace {

using desktop::DirHandle;

struct StackItem {
  std::string folder;    // absolute, as bytes
  std::string relative;  // text, empty for the place folder
  unsigned depth = 0;
};

std::string join_labels(const std::vector<std::string>& keys) {
  std::string text;
  for (const auto& key : keys) {
    if (!text.empty()) text += ", ";
    text += place_label(key);
  }
  return text;
}

Json match_json(const FindMatch& match) {
  return Json{{"place", match.place},
              {"path", match.path},
              {"folder", match.folder},
              {"size", match.size},
              {"modified", match.modified}};
}

// Lower-cases `name` into `out`; ASCII names, the common case, without allocating.
// Raw loops, because this runs for every entry of a search.
void lower_into(std::string_view name, bool ascii, std::string& out) {
  if (!ascii) {
    out = lower_full(name);
    return;
  }
  out.resize(name.size());
  const char* in = name.data();
  char* to = out.data();
  for (std::size_t i = 0, n = name.size(); i < n; ++i) {
    const char ch = in[i];
    to[i] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
  }
}

bool is_ascii(const char* text) {
  for (; *text; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

bool contains(const std::string& haystack, std::string_view needle) {
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

FindOutcome search_roots(const std::vector<SearchRoot>& roots, std::string_view lowered_query,
                         const MonotonicNow& now) {
  FindOutcome outcome;
  const auto deadline = now() + FIND_MAX_TIME;
  std::size_t entries_read = 0;
  const auto stop = [&] {
    outcome.complete = false;
    return outcome;
  };
  std::string full, lowered;

  for (const SearchRoot& root : roots) {
    std::vector<StackItem> stack{{root.dir.native(), std::string(), 0}};
    while (!stack.empty()) {
      const StackItem item = std::move(stack.back());
      stack.pop_back();
      const DirHandle dir(::opendir(item.folder.c_str()));
      if (!dir) continue;
      const int dir_fd = ::dirfd(dir.get());
      const bool has_slash = !item.folder.empty() && item.folder.back() == '/';
      const bool folder_is_text = desktop::is_valid_utf8(item.folder);
      const bool check_each = !folder_is_text || may_hold_protected(item.folder);

      while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view raw_name(entry->d_name);
        if (raw_name == "." || raw_name == "..") continue;
        if (++entries_read > FIND_MAX_ENTRIES) return stop();
        if (now() > deadline) return stop();
        if (outcome.matches.size() >= FIND_MAX_MATCHES) return stop();

        if (raw_name.front() == '.') continue;
        const auto full_path = [&] {
          full.assign(item.folder);
          if (!has_slash) full += '/';
          full += raw_name;
          return std::string_view(full);
        };
        const bool ascii = is_ascii(entry->d_name);
        // A path that is text already is its own normal form (it cannot end in "/").
        const bool name_is_text = ascii || desktop::is_valid_utf8(raw_name);
        if (check_each) {
          const std::string_view path = full_path();
          if (folder_is_text && name_is_text ? is_protected_text(path) : is_protected_path(std::string(path))) continue;
        }

        // The entry's own metadata is needed only for a match or an unknown type;
        // the folder test otherwise comes from the directory entry, links not followed.
        struct stat info;
        bool have_info = false;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
          if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          have_info = true;
          is_folder = S_ISDIR(info.st_mode);
        }

        lower_into(name_is_text ? raw_name : desktop::decode_utf8_lossy(raw_name), ascii, lowered);
        const bool matched = contains(lowered, lowered_query);
        if (matched) {
          if (!have_info && ::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          is_folder = S_ISDIR(info.st_mode);
        }
        if (!matched && !(is_folder && item.depth + 1 <= FIND_MAX_DEPTH)) continue;

        const std::string name = name_is_text ? std::string(raw_name) : desktop::decode_utf8_lossy(raw_name);
        std::string relative = item.relative.empty() ? name : item.relative + "/" + name;
        if (matched) {
          outcome.matches.push_back(FindMatch{
              .place = root.key,
              .path = relative,
              .folder = is_folder,
              .size = is_folder ? 0 : static_cast<std::uint64_t>(info.st_size),
              .modified = modified_seconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
          });
        }
        if (is_folder && item.depth + 1 <= FIND_MAX_DEPTH)
          stack.push_back({std::string(full_path()), std::move(relative), item.depth + 1});
      }
    }
  }
  return outcome;
}

ActionResult action_find_files(const ActionJob& job, std::string_view id, const Json& args) {
  const std::string query(desktop::trim_white_space(arg_str(args, "query")));
  if (query.empty()) return fail_result(CODE_EMPTY);

  std::vector<std::string> places;
  if (const std::string_view place = arg_str(args, "place"); !place.empty()) {
    places.emplace_back(place);
  } else {
    for (const std::string_view key : SEARCH_PLACES) places.emplace_back(key);
  }

  const std::string places_text = join_labels(places);
  std::string question = tr("Lumva möchte in " + places_text + " nach Dateien mit „" + query + "“ im Namen suchen.",
                            "Lumva wants to search " + places_text + " for files with “" + query + "” in the name.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);
  report_progress(job, std::string(id));

  const MonotonicNow now = [] { return std::chrono::steady_clock::now(); };
  std::vector<SearchRoot> roots;
  const std::string lowered = lower_full(query);
  // A place whose folder leads into a protected or hidden folder is refused by
  // list_folder, so it is not searched either.
  for (const std::string& key : places)
    if (auto resolved = resolve_place_path(key, "", MustExist::Yes))
      roots.push_back({key, std::move(resolved->place_dir)});
  const FindOutcome outcome = search_roots(roots, lowered, now);

  Json matches = Json::array();
  for (const FindMatch& match : outcome.matches) matches.push_back(match_json(match));
  return done_result(Json{{"matches", std::move(matches)}, {"complete", outcome.complete}});
}

}  // namespace lumva
