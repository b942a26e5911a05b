#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/wire.hpp"

namespace lumva {

struct Place {
  std::string_view key;
  std::string_view label_de;
  std::string_view label_en;
};

// The seven folders file actions may work in, in their fixed order.
extern const std::array<Place, 7> PLACES;
// What find_files searches without a place: every place but "home".
extern const std::array<std::string_view, 6> SEARCH_PLACES;

// A place key and path turned into the target the user sees.
struct ResolvedPath {
  std::filesystem::path place_dir;  // as place_dir() gave it, not canonical
  std::filesystem::path target;     // place_dir with the accepted parts appended
  std::string display;              // label, then "/" and each part
};

// The folder of a place key; none for an unknown key, a folder GLib does not
// know, or a special folder that is just the home folder.
std::optional<std::filesystem::path> place_dir(std::string_view key);

// The label of a key in the user's language; an unknown key stands for itself.
std::string place_label(std::string_view key);

enum class MustExist : bool { No = false, Yes = true };

// Turns (place, path) into a target inside the place or fails with
// "unknown_place", "outside", "hidden" or "not_found". "hidden" also answers a path
// that a link leads into a hidden folder, counted below the home folder for a place
// inside it and below the place folder otherwise.
std::expected<ResolvedPath, ActionResult> resolve_place_path(std::string_view place, std::string_view path,
                                                             MustExist must_exist);

// True when `path` is a protected root or lies below one.
bool is_protected_path(const std::filesystem::path& path);
// The same test for a path already in the form normalize_path_text gives.
bool is_protected_text(std::string_view normalized);
// True when an entry of the folder with this text may be protected: the folder
// lies in a protected root, or a root lies below it. False lets a folder walk
// skip the test for each entry.
bool may_hold_protected(std::string_view folder_text);

// True when something is at the path, symbolic links followed.
bool exists_following_links(const std::filesystem::path& path);

// True when the path is a folder, symbolic links followed.
bool is_folder_following_links(const std::filesystem::path& path);

// The path with every symbolic link resolved; none when that fails.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);
// True when canonical `inner` is `outer` or lies below it, component by component.
bool is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The path as text (ill-formed UTF-8 replaced), without trailing "/" unless it
// is the root "/" itself.
std::string normalize_path_text(const std::filesystem::path& path);

// The last component as text; none for an empty path, a root, or one ending in "..".
std::optional<std::string> file_name_text(const std::filesystem::path& path);

}  // namespace lumva
