#include "service/wire.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace lumva {
namespace {

// Deeper replies are unreadable: nothing the service sends nests this far, and
// code that walks JSON recursively must not run out of stack on a hostile reply.
constexpr std::size_t MAX_DEPTH = 512;

// Builds the tree from the reader's events as the library's parse() does: each value
// lands in the innermost open array or at the member its key named, so a repeated
// key's last value counts. Only the values still open are held by address: an
// array grows only once its open element has closed.
class TreeBuilder {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}

  void value(Json value) { place(std::move(value)); }
  void open(Json empty) { open_.push_back(place(std::move(empty))); }
  void close() { open_.pop_back(); }
  void key(const std::string& key) { member_ = &(*open_.back())[key]; }

 private:
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

// Where a JSON value stands, as far as the key-repeat rules care.
enum class Role { next, policy, modes, other };

// Checks the key-repeat rules, which depend on a value's position, while it builds
// the tree: a key may repeat only directly inside a Policy's `modes` (the last value
// counts there), and every value of `modes`, an overwritten one too, must be text.
// Positions come with array indices, because a record in array form places its
// fields by index. One pass over the reply does both.
class RepeatScan final : public nlohmann::json_sax<Json> {
 public:
  RepeatScan(Role root, Json& tree) : root_(root), tree_(tree) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool value) override { return scalar(value); }
  bool number_integer(number_integer_t value) override { return scalar(value); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
  bool string(string_t& value) override {
    next_role();
    tree_.value(std::move(value));
    return true;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true, Json::object()); }
  bool start_array(std::size_t) override { return open(false, Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  // A repeat that is allowed lands on the same member, so the last value counts.
  bool key(string_t& key) override {
    auto& frame = frames_.back();
    if (!frame.keys.insert(key).second && frame.role != Role::modes) return false;
    frame.key = key;
    tree_.key(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  struct Frame {
    Role role;
    bool is_object;
    std::size_t index = 0;  // of the next element, in an array
    std::string key;        // of the next member, in an object
    std::set<std::string> keys;
  };

  bool in_modes_object() const {
    return !frames_.empty() && frames_.back().is_object && frames_.back().role == Role::modes;
  }

  bool scalar(Json value) {
    if (in_modes_object()) return false;
    next_role();
    tree_.value(std::move(value));
    return true;
  }

  bool open(bool is_object, Json empty) {
    if (in_modes_object() || frames_.size() >= MAX_DEPTH) return false;
    frames_.push_back({next_role(), is_object});
    tree_.open(std::move(empty));
    return true;
  }

  bool close() {
    frames_.pop_back();
    tree_.close();
    return true;
  }

  // The role of the value that starts now; moves an array on to its next element.
  Role next_role() {
    if (frames_.empty()) return root_;
    auto& frame = frames_.back();
    const bool first = frame.index == 0;
    const bool second = frame.index == 1;
    if (!frame.is_object) ++frame.index;
    switch (frame.role) {
      case Role::next:
        return (frame.is_object ? frame.key == "policy" : second) ? Role::policy : Role::other;
      case Role::policy:
        return (frame.is_object ? frame.key == "modes" : first) ? Role::modes : Role::other;
      default:
        return Role::other;
    }
  }

  Role root_;
  std::vector<Frame> frames_;
  TreeBuilder tree_;
};

std::optional<Json> parse_reply(std::string_view body, Role root) {
  Json tree;
  RepeatScan scan(root, tree);
  if (!Json::sax_parse(body.begin(), body.end(), &scan)) return std::nullopt;
  return tree;
}

// The field values of a record in object or array form, in table order; null where a
// field is missing. An array must hold at least `least` and at most N elements.
template <std::size_t N>
std::optional<std::array<Json*, N>> fields_of(Json& record, const std::array<const char*, N>& names,
                                              std::size_t least) {
  std::array<Json*, N> fields{};
  if (record.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      auto it = record.find(names[i]);
      if (it != record.end()) fields[i] = &*it;
    }
    return fields;
  }
  if (record.is_array()) {
    if (record.size() < least || record.size() > N) return std::nullopt;
    for (std::size_t i = 0; i < record.size(); ++i) fields[i] = &record[i];
    return fields;
  }
  return std::nullopt;
}

bool is_text(const Json* field) { return field && field->is_string(); }
// Only a literal non-negative integer that fits: -1, 1.5, 1e3 and 2^64 are not.
bool is_u64(const Json* field) { return field && field->is_number_unsigned(); }
bool is_none(const Json* field) { return !field || field->is_null(); }

std::string take_text(Json* field) { return std::move(field->get_ref<std::string&>()); }

std::optional<Action> action_from(Json& record) {
  auto fields = fields_of<4>(record, {"id", "action", "args", "ask"}, 2);
  if (!fields) return std::nullopt;
  auto [id, kind, args, ask] = *fields;
  if (!is_text(id) || !is_text(kind)) return std::nullopt;
  if (ask && !ask->is_boolean()) return std::nullopt;
  Action action;
  action.id = take_text(id);
  action.action = take_text(kind);
  action.args = std::make_shared<const Json>(args ? std::move(*args) : Json());
  action.ask = ask && ask->get<bool>();
  return action;
}

std::optional<Policy> policy_from(Json& record) {
  auto fields = fields_of<2>(record, {"modes", "rev"}, 2);
  if (!fields) return std::nullopt;
  auto [modes, rev] = *fields;
  if (!modes || !modes->is_object() || !is_u64(rev)) return std::nullopt;
  Policy policy;
  for (auto& [kind, mode] : modes->get_ref<Json::object_t&>()) {
    if (!mode.is_string()) return std::nullopt;
    policy.modes[kind] = std::move(mode.get_ref<std::string&>());
  }
  policy.rev = rev->get<std::uint64_t>();
  return policy;
}

std::optional<Next> next_from(Json& record) {
  auto fields = fields_of<2>(record, {"action", "policy"}, 1);
  if (!fields) return std::nullopt;
  auto [action, policy] = *fields;
  Next next;
  if (!is_none(action)) {
    next.action = action_from(*action);
    if (!next.action) return std::nullopt;
  }
  if (!is_none(policy)) {
    next.policy = policy_from(*policy);
    if (!next.policy) return std::nullopt;
  }
  return next;
}

std::optional<PairStart> pair_start_from(Json& record) {
  auto fields = fields_of<3>(record, {"code", "poll_token", "expires_in"}, 3);
  if (!fields) return std::nullopt;
  auto [code, poll_token, expires_in] = *fields;
  if (!is_text(code) || !is_text(poll_token) || !is_u64(expires_in)) return std::nullopt;
  return PairStart{take_text(code), take_text(poll_token), expires_in->get<std::uint64_t>()};
}

// Optional text: none when missing or null; any other type is unreadable.
bool read_optional_text(Json* field, std::optional<std::string>& out) {
  if (is_none(field)) return true;
  if (!field->is_string()) return false;
  out = take_text(field);
  return true;
}

std::optional<PairPoll> pair_poll_from(Json& record) {
  auto fields = fields_of<3>(record, {"status", "device_id", "device_token"}, 3);
  if (!fields) return std::nullopt;
  auto [status, device_id, device_token] = *fields;
  if (!is_text(status)) return std::nullopt;
  PairPoll poll;
  poll.status = take_text(status);
  if (!read_optional_text(device_id, poll.device_id) || !read_optional_text(device_token, poll.device_token)) {
    return std::nullopt;
  }
  return poll;
}

template <typename Record>
std::optional<Record> read_record(std::string_view body, Role root, std::optional<Record> (*from)(Json&)) {
  auto value = parse_reply(body, root);
  if (!value) return std::nullopt;
  return from(*value);
}

}  // namespace

std::optional<Next> read_next(std::string_view body) { return read_record(body, Role::next, next_from); }

std::optional<Action> read_action(std::string_view body) { return read_record(body, Role::other, action_from); }

std::optional<Policy> read_policy(std::string_view body) { return read_record(body, Role::policy, policy_from); }

std::optional<PairStart> read_pair_start(std::string_view body) {
  return read_record(body, Role::other, pair_start_from);
}

std::optional<PairPoll> read_pair_poll(std::string_view body) { return read_record(body, Role::other, pair_poll_from); }

}  // namespace lumva
