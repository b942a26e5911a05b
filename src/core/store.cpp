#include "core/store.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/app_folder.hpp"
#include "core/atomic_file.hpp"
#include "core/json_lenient.hpp"
#include "core/log.hpp"
#include "core/service_url.hpp"
#include "linux/text_file.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view PERMISSIONS_FILE = "permissions.json";
constexpr std::string_view ALLOWED_FILE = "allowed.json";
constexpr std::string_view POLICY_REV_FILE = "policy_rev.txt";
constexpr std::array<std::string_view, 3> DEVICE_MEMBERS = {"server", "device_id", "device_token"};

std::optional<std::string> read_text(const std::optional<fs::path>& path) {
  return path ? desktop::read_text(*path) : std::nullopt;
}

void remove_file(const std::optional<fs::path>& path) {
  if (path) ::unlink(path->c_str());
}

// The JSON reader would skip a byte order mark, but it is no JSON white space.
bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// Object form: the three members exactly once each, any other member skipped
// (repeats there included). Array form: exactly three strings in member order.
std::optional<Device> parse_device(std::string_view text) {
  if (starts_with_bom(text)) return std::nullopt;
  std::array<int, 3> seen{};
  bool repeated = false;
  auto count_members = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      auto it = std::ranges::find(DEVICE_MEMBERS, key);
      if (it != DEVICE_MEMBERS.end() && ++seen[static_cast<std::size_t>(it - DEVICE_MEMBERS.begin())] > 1) {
        repeated = true;
      }
    }
    return true;
  };
  Json value = Json::parse(text.begin(), text.end(), count_members, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;

  std::array<const Json*, 3> fields{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto it = value.find(DEVICE_MEMBERS[i]);
      if (it == value.end()) return std::nullopt;
      fields[i] = &*it;
    }
  } else if (value.is_array() && value.size() == 3) {
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &value[i];
  } else {
    return std::nullopt;
  }
  if (!std::ranges::all_of(fields, [](const Json* field) { return field->is_string(); })) return std::nullopt;
  return Device{fields[0]->get<std::string>(), fields[1]->get<std::string>(), fields[2]->get<std::string>()};
}

// An object of string values; a repeated key keeps its last value.
PermissionMap parse_permission_object(std::string_view text) {
  if (starts_with_bom(text)) return {};
  auto value = parse_json_lenient(text);
  if (!value || !value->is_object()) return {};
  PermissionMap map;
  for (const auto& [kind, mode] : value->items()) {
    if (!mode.is_string()) return {};
    map[kind] = mode.get<std::string>();
  }
  return map;
}

// The legacy list of kinds that were always allowed.
PermissionMap parse_allowed_list(std::string_view text) {
  if (starts_with_bom(text)) return {};
  auto value = parse_json_lenient(text);
  if (!value || !value->is_array()) return {};
  PermissionMap map;
  for (const auto& kind : *value) {
    if (!kind.is_string()) return {};
    map[kind.get<std::string>()] = std::string(MODE_ALWAYS);
  }
  return map;
}

void keep_known_entries(PermissionMap& map, std::span<const std::string_view> known_kinds) {
  std::erase_if(map, [&](const auto& entry) {
    return std::ranges::find(known_kinds, entry.first) == known_kinds.end() ||
           (entry.second != MODE_ALWAYS && entry.second != MODE_OFF);
  });
}

std::optional<std::uint64_t> parse_revision(std::string_view text) {
  text = desktop::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Two-space indent, members in the given order, "{}" when empty, no line end after
// the object. Invalid UTF-8 cannot reach here (keys are kinds, values come from JSON
// replies), and is replaced rather than thrown on if it ever did.
std::string pretty_object(const nlohmann::ordered_json& object) {
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string device_json(const Device& device) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object[DEVICE_MEMBERS[0]] = device.server;
  object[DEVICE_MEMBERS[1]] = device.device_id;
  object[DEVICE_MEMBERS[2]] = device.device_token;
  return pretty_object(object);
}

// Sorted, so the file does not change between runs for the same map.
std::string permissions_json(const PermissionMap& map) {
  std::vector<std::pair<std::string, std::string>> members(map.begin(), map.end());
  std::ranges::sort(members);
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [kind, mode] : members) object[kind] = mode;
  return pretty_object(object);
}

// The file first, then memory; the caller holds the store lock.
void save_permissions_locked(const AppHandle& app, PermissionMap map) {
  if (auto path = app_file_path(app, PERMISSIONS_FILE)) {
    log_if_failed(write_file_atomic(*path, permissions_json(map), 0666));
    remove_file(path->parent_path() / ALLOWED_FILE);
  }
  app.state->permissions.replace(std::move(map));
}

}  // namespace

std::optional<Device> load_device() {
  auto text = read_text(device_file_path());
  if (!text) return std::nullopt;
  auto device = parse_device(*text);
  if (!device || device->server != service_base_url()) return std::nullopt;
  return device;
}

PermissionMap load_permissions(std::span<const std::string_view> known_kinds) {
  PermissionMap map;
  if (auto text = read_text(app_file_path(PERMISSIONS_FILE))) {
    map = parse_permission_object(*text);
  } else if (auto legacy = read_text(app_file_path(ALLOWED_FILE))) {
    map = parse_allowed_list(*legacy);
  }
  keep_known_entries(map, known_kinds);
  return map;
}

std::uint64_t read_policy_rev() {
  auto text = read_text(app_file_path(POLICY_REV_FILE));
  if (!text) return 0;
  return parse_revision(*text).value_or(0);
}

std::optional<Device> current_device(const AppHandle& app) {
  auto stored = app.state->device.read();
  return stored ? *stored : std::nullopt;
}

namespace {

void tell_device_observer(const AppHandle& app) {
  auto observer = app.state->device_observer.read();
  if (observer && *observer) (*observer)();
}

// The steps of storing or clearing the device; the caller holds the store lock.
void set_device_locked(const AppHandle& app, std::optional<Device> device) {
  if (auto path = device_file_path(app)) {
    // The file holds the device token: owner only.
    if (device)
      log_if_failed(write_file_atomic(*path, device_json(*device), 0600));
    else
      remove_file(path);
  }
  app.state->policy_rev.exchange(0);
  app.state->policy_done.exchange(0);
  remove_file(app_file_path(app, POLICY_REV_FILE));
  app.state->device.replace(std::move(device));
}

}  // namespace

void set_device(const AppHandle& app, std::optional<Device> device) {
  {
    // One writer at a time, so the file and memory never end up holding
    // different devices after two racing changes.
    std::lock_guard store(app.state->store_lock);
    set_device_locked(app, std::move(device));
  }
  tell_device_observer(app);
}

void watch_device(const AppHandle& app, std::function<void()> observer) {
  app.state->device_observer.replace(std::move(observer));
}

bool forget_device_with_token(const AppHandle& app, std::string_view device_token) {
  {
    std::lock_guard store(app.state->store_lock);
    auto stored = app.state->device.read();
    if (!stored || !*stored || (*stored)->device_token != device_token) return false;
    set_device_locked(app, std::nullopt);
  }
  tell_device_observer(app);
  return true;
}

PermissionMap permissions_snapshot(const AppHandle& app) {
  return app.state->permissions.read().value_or(PermissionMap{});
}

std::string permission_mode(const AppHandle& app, std::string_view kind) {
  auto mode = app.state->permissions.with([&](PermissionMap& map) {
    auto it = map.find(std::string(kind));
    return it == map.end() ? std::string(MODE_ASK) : it->second;
  });
  return mode.value_or(std::string(MODE_ASK));
}

namespace {

// Copy, change and save as one step, so concurrent writers never lose a change;
// the caller holds the store lock.
void set_permission_mode_locked(const AppHandle& app, std::string_view kind, std::string_view mode) {
  PermissionMap map = permissions_snapshot(app);
  if (mode == MODE_ASK)
    map.erase(std::string(kind));
  else
    map.insert_or_assign(std::string(kind), std::string(mode));
  save_permissions_locked(app, std::move(map));
}

// The caller holds the store lock.
bool still_paired_with(const AppHandle& app, const Device& owner) {
  auto stored = app.state->device.read();
  return stored && *stored && **stored == owner;
}

}  // namespace

void set_permission_mode(const AppHandle& app, std::string_view kind, std::string_view mode) {
  std::lock_guard store(app.state->store_lock);
  set_permission_mode_locked(app, kind, mode);
}

std::optional<std::uint64_t> raise_policy_rev(const AppHandle& app, const Device& owner, std::uint64_t rev) {
  std::lock_guard store(app.state->store_lock);
  if (!still_paired_with(app, owner)) return std::nullopt;
  std::uint64_t known = app.state->policy_rev.load();
  if (rev <= known) return std::nullopt;
  app.state->policy_rev.exchange(rev);
  return known;
}

bool set_policy_mode(const AppHandle& app, const Device& owner, std::string_view kind, std::string_view mode) {
  std::lock_guard store(app.state->store_lock);
  if (!still_paired_with(app, owner)) return false;
  set_permission_mode_locked(app, kind, mode);
  return true;
}

bool finish_policy_revision(const AppHandle& app, const Device& owner, std::uint64_t rev) {
  std::lock_guard store(app.state->store_lock);
  if (!still_paired_with(app, owner)) return false;
  app.state->policy_done.exchange(rev);
  if (auto path = app_file_path(app, POLICY_REV_FILE))
    log_if_failed(write_file_atomic(*path, std::to_string(rev), 0666));
  return true;
}

void save_permissions(const AppHandle& app, PermissionMap map) {
  std::lock_guard store(app.state->store_lock);
  save_permissions_locked(app, std::move(map));
}

}  // namespace lumva
