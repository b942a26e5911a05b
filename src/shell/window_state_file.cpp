#include "shell/window_state_file.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "glib/gref.hpp"

namespace shell {
namespace {

constexpr int MAX_EXTENT = 1 << 16;

std::optional<int> int_field(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < -MAX_EXTENT || value > MAX_EXTENT) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> bool_field(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<SavedWindowState> parse_entry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto width = int_field(entry, "width");
  auto height = int_field(entry, "height");
  auto x = int_field(entry, "x");
  auto y = int_field(entry, "y");
  auto maximized = bool_field(entry, "maximized");
  auto decorated = bool_field(entry, "decorated");
  auto fullscreen = bool_field(entry, "fullscreen");
  if (!width || !height || !x || !y || !maximized || !decorated || !fullscreen) return std::nullopt;
  if (*width <= 0 || *height <= 0) return std::nullopt;
  return SavedWindowState{*width, *height, *x, *y, *maximized, *decorated, *fullscreen};
}

}  // namespace

WindowStateMap parse_window_states(std::string_view text) {
  WindowStateMap states;
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return states;
  for (const auto& [label, entry] : root.items()) {
    if (auto state = parse_entry(entry)) states.emplace(label, *state);
  }
  return states;
}

std::string serialize_window_states(const WindowStateMap& states) {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& [label, s] : states) {
    root[label] = {
        {"width", s.width},         {"height", s.height},        {"x", s.x}, {"y", s.y}, {"maximized", s.maximized},
        {"decorated", s.decorated}, {"fullscreen", s.fullscreen}};
  }
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

WindowStateMap load_window_states(const std::filesystem::path& file) {
  char* raw = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &raw, &length, nullptr)) return {};
  glib::GUnique<char> contents(raw);
  return parse_window_states(std::string_view(contents.get(), length));
}

bool save_window_states(const std::filesystem::path& file, const WindowStateMap& states) {
  std::string text = serialize_window_states(states);
  // CONSISTENT: a temporary file in the same folder, synced, then renamed.
  return g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0666, nullptr);
}

}  // namespace shell
