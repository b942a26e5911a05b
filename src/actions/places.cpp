#include "actions/places.hpp"

#include <glib.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/utf8.hpp"

namespace fs = std::filesystem;

namespace lumva {

const std::array<Place, 7> PLACES = {{
    {"desktop", "Desktop", "Desktop"},
    {"documents", "Dokumente", "Documents"},
    {"downloads", "Downloads", "Downloads"},
    {"pictures", "Bilder", "Pictures"},
    {"music", "Musik", "Music"},
    {"videos", "Videos", "Videos"},
    {"home", "Benutzerordner", "User folder"},
}};

const std::array<std::string_view, 6> SEARCH_PLACES = {
    "desktop", "documents", "downloads", "pictures", "music", "videos",
};

namespace {

const Place* find_place(std::string_view key) {
  for (const Place& place : PLACES)
    if (place.key == key) return &place;
  return nullptr;
}

std::optional<GUserDirectory> special_dir_of(std::string_view key) {
  if (key == "desktop") return G_USER_DIRECTORY_DESKTOP;
  if (key == "documents") return G_USER_DIRECTORY_DOCUMENTS;
  if (key == "downloads") return G_USER_DIRECTORY_DOWNLOAD;
  if (key == "pictures") return G_USER_DIRECTORY_PICTURES;
  if (key == "music") return G_USER_DIRECTORY_MUSIC;
  if (key == "videos") return G_USER_DIRECTORY_VIDEOS;
  return std::nullopt;
}

// Component-wise, so "/home/u" and "/home/u/" are the same folder.
bool same_components(const fs::path& a, const fs::path& b) {
  auto ai = a.begin(), bi = b.begin();
  const auto skip_empty = [](fs::path::iterator& it, const fs::path::iterator& end) {
    while (it != end && it->empty()) ++it;
  };
  for (;;) {
    skip_empty(ai, a.end());
    skip_empty(bi, b.end());
    if (ai == a.end() || bi == b.end()) return ai == a.end() && bi == b.end();
    if (*ai != *bi) return false;
    ++ai;
    ++bi;
  }
}

}  // namespace

bool exists_following_links(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder_following_links(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

// Inside or equal, compared component by component on canonical paths (which
// never hold empty or "." components).
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto ii = inner.begin();
  for (auto oi = outer.begin(); oi != outer.end(); ++oi, ++ii)
    if (ii == inner.end() || *ii != *oi) return false;
  return true;
}

namespace {

// Whether a part of `inner` below `outer` (which holds it) begins with ".".
bool has_hidden_part_below(const fs::path& inner, const fs::path& outer) {
  auto ii = inner.begin();
  for (auto oi = outer.begin(); oi != outer.end(); ++oi) ++ii;
  for (; ii != inner.end(); ++ii)
    if (ii->native().starts_with('.')) return true;
  return false;
}

// Hidden parts count from the home folder for a place inside it, so a place folder
// that is itself a link into a hidden folder hides what it leads to as well.
fs::path hidden_parts_base(const fs::path& canonical_place) {
  const char* home = g_get_home_dir();
  if (home && *home) {
    if (auto canonical_home = canonical_path(home); canonical_home && is_within(canonical_place, *canonical_home))
      return *canonical_home;
  }
  return canonical_place;
}

// Whether an existing path inside the place reaches, through a link on the way, a
// hidden folder that neither the path nor the question names.
bool leads_into_hidden(const fs::path& target, const fs::path& canonical_place) {
  const auto canonical_target = canonical_path(target);
  if (!canonical_target || !is_within(*canonical_target, canonical_place)) return false;
  return has_hidden_part_below(*canonical_target, hidden_parts_base(canonical_place));
}

bool is_ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  return true;
}

std::vector<std::string> build_protected_roots() {
  std::vector<fs::path> candidates;
  for (const fs::path& candidate : {fs::path(g_get_home_dir()) / "snap"}) {
    const fs::path parent = candidate.parent_path();
    if (is_ascii_case_equal(parent.filename().native(), "AppData")) candidates.push_back(parent);
    candidates.push_back(candidate);
  }
  std::vector<std::string> roots;
  const auto add = [&](const fs::path& path) {
    std::string text = normalize_path_text(path);
    if (text.empty()) return;
    for (const auto& root : roots)
      if (root == text) return;
    roots.push_back(std::move(text));
  };
  for (const fs::path& candidate : candidates) {
    add(candidate);
    if (const auto canonical = canonical_path(candidate)) add(*canonical);
  }
  return roots;
}

const std::vector<std::string>& protected_roots() {
  static const std::vector<std::string> roots = build_protected_roots();
  return roots;
}

// Splits at "/" and "\", trims every piece and drops the empty ones.
std::vector<std::string_view> path_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      const std::string_view part = desktop::trim_white_space(path.substr(start, i - start));
      if (!part.empty()) parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

bool has_control_character(std::string_view part) {
  for (const char ch : part)
    if (static_cast<unsigned char>(ch) < 32) return true;
  return false;
}

}  // namespace

std::optional<fs::path> place_dir(std::string_view key) {
  if (!find_place(key)) return std::nullopt;
  const char* home = g_get_home_dir();
  if (key == "home") {
    if (!home || !*home) return std::nullopt;
    return fs::path(home);
  }
  const char* dir = g_get_user_special_dir(*special_dir_of(key));
  if (!dir || !*dir) return std::nullopt;
  // An unset XDG folder falls back to the home folder, which is no place of its own.
  if (home && same_components(dir, home)) return std::nullopt;
  return fs::path(dir);
}

std::string place_label(std::string_view key) {
  const Place* place = find_place(key);
  if (!place) return std::string(key);
  return std::string(is_german() ? place->label_de : place->label_en);
}

std::expected<ResolvedPath, ActionResult> resolve_place_path(std::string_view place, std::string_view path,
                                                             MustExist must_exist) {
  const auto dir = place_dir(place);
  if (!dir) return std::unexpected(fail_result(CODE_UNKNOWN_PLACE));
  ResolvedPath resolved{*dir, *dir, place_label(place)};
  const auto canonical_place = canonical_path(resolved.place_dir);

  for (const std::string_view part : path_parts(path)) {
    if (part == "." || part == "..") return std::unexpected(fail_result(CODE_OUTSIDE));
    if (has_control_character(part)) return std::unexpected(fail_result(CODE_OUTSIDE));
    resolved.target /= fs::path(std::string(part));
    resolved.display += '/';
    resolved.display += part;
    // A missing part is not tested further: create_folder may make it.
    if (exists_following_links(resolved.target)) {
      if (part.front() == '.') return std::unexpected(fail_result(CODE_HIDDEN));
      if (is_protected_path(resolved.target)) return std::unexpected(fail_result(CODE_HIDDEN));
      if (canonical_place && leads_into_hidden(resolved.target, *canonical_place))
        return std::unexpected(fail_result(CODE_HIDDEN));
    }
  }

  if (!exists_following_links(resolved.target)) {
    if (must_exist == MustExist::Yes) return std::unexpected(fail_result(CODE_NOT_FOUND));
    return resolved;
  }
  const auto canonical_target = canonical_path(resolved.target);
  if (!canonical_place || !canonical_target) return std::unexpected(fail_result(CODE_NOT_FOUND));
  // A symbolic link on the way may lead out of the place.
  if (!is_within(*canonical_target, *canonical_place)) return std::unexpected(fail_result(CODE_OUTSIDE));
  if (leads_into_hidden(resolved.target, *canonical_place)) return std::unexpected(fail_result(CODE_HIDDEN));
  if (is_protected_path(*canonical_target)) return std::unexpected(fail_result(CODE_HIDDEN));
  return resolved;
}

bool is_protected_path(const fs::path& path) { return is_protected_text(normalize_path_text(path)); }

bool is_protected_text(std::string_view text) {
  for (const std::string& root : protected_roots()) {
    if (text.size() < root.size() || text.compare(0, root.size(), root) != 0) continue;
    if (text.size() == root.size() || text[root.size()] == '/') return true;
  }
  return false;
}

bool may_hold_protected(std::string_view folder_text) {
  if (is_protected_path(std::string(folder_text))) return true;
  const bool has_slash = !folder_text.empty() && folder_text.back() == '/';
  for (const std::string& root : protected_roots()) {
    if (root.size() <= folder_text.size() || root.compare(0, folder_text.size(), folder_text) != 0) continue;
    if (has_slash || root[folder_text.size()] == '/') return true;
  }
  return false;
}

std::string normalize_path_text(const fs::path& path) {
  std::string text = desktop::decode_utf8_lossy(path.native());
  if (text.size() >= 2)
    while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::string> file_name_text(const fs::path& path) {
  const std::string& text = path.native();
  std::string_view last;
  bool any = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/') {
      const std::string_view piece = std::string_view(text).substr(start, i - start);
      // "." inside a path names the folder before it; it is no component.
      if (!piece.empty() && piece != ".") {
        last = piece;
        any = true;
      }
      start = i + 1;
    }
  }
  if (!any || last == "..") return std::nullopt;
  return desktop::decode_utf8_lossy(last);
}

}  // namespace lumva
