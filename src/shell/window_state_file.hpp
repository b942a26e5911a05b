#pragma once

// The window-state file: one entry per window label with the window's normal
// (not maximized) size and position and its maximized, decoration and fullscreen
// state. Visibility is never stored.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace shell {

struct SavedWindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const SavedWindowState&) const = default;
};

using WindowStateMap = std::map<std::string, SavedWindowState>;

// Entries that are not objects, or whose fields have the wrong type, are dropped;
// text that is no JSON object gives an empty map.
WindowStateMap parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStateMap& states);

// A missing or unreadable file gives an empty map.
WindowStateMap load_window_states(const std::filesystem::path& file);
// Written to a temporary file in the same folder and renamed over the old one, so a
// crash never leaves half a file. False when the file could not be written.
bool save_window_states(const std::filesystem::path& file, const WindowStateMap& states);

}  // namespace shell
