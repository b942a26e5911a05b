#include "main/json_strict.hpp"

#include <nlohmann/json.hpp>
#include <set>

namespace lumva {
namespace {

struct OpenContainer {
  bool is_object = false;
  std::string name;  // key under which it was opened; "[]" inside an array; "" for the root
  std::string last_key;
  std::set<std::string> keys;
};

}  // namespace

std::optional<nlohmann::json> parse_json_strict(std::string_view text, const DuplicateAllowed& allowed) {
  using Event = nlohmann::json::parse_event_t;
  std::vector<OpenContainer> open;
  bool repeated = false;

  auto callback = [&](int, Event event, nlohmann::json& parsed) {
    if (event == Event::object_start || event == Event::array_start) {
      std::string name;
      if (!open.empty()) name = open.back().is_object ? open.back().last_key : "[]";
      open.push_back({event == Event::object_start, std::move(name), {}, {}});
    } else if (event == Event::object_end || event == Event::array_end) {
      open.pop_back();
    } else if (event == Event::key) {
      auto& top = open.back();
      top.last_key = parsed.get<std::string>();
      if (!top.keys.insert(top.last_key).second) {
        std::vector<std::string> path;
        for (std::size_t i = 1; i < open.size(); ++i) path.push_back(open[i].name);
        if (!allowed || !allowed(path)) repeated = true;
      }
    }
    return true;
  };

  auto value = nlohmann::json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> parse_json_lenient(std::string_view text) {
  auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace lumva
