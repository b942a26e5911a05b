#include "actions/programs/programs.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "actions/consent.hpp"
#include "actions/normalize_name.hpp"
#include "actions/programs/installed_apps.hpp"
#include "actions/text_utf8.hpp"
#include "core/language.hpp"
#include "core/results.hpp"

namespace lumva {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

struct Candidate {
  AppEntry app;
  std::string normalized;
};

// The display names of a tier, in code-point order without repeats.
std::vector<std::string> distinct_names(const std::vector<const Candidate*>& tier) {
  std::vector<std::string> names;
  for (const Candidate* member : tier) names.push_back(member->app.name);
  // std::string compares bytes as unsigned char, which is UTF-8 code point order.
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The one program the query names, or the failed result that says why there is none.
std::variant<AppEntry, ActionResult> match_app(const std::vector<Candidate>& candidates, const std::string& q) {
  if (q.empty()) return fail_result(CODE_APP_NOT_FOUND);
  for (const Candidate& candidate : candidates)
    if (candidate.normalized == q) return candidate.app;

  std::vector<const Candidate*> tier;
  for (const Candidate& candidate : candidates)
    if (contains(candidate.normalized, q)) tier.push_back(&candidate);
  if (tier.empty()) {
    for (const Candidate& candidate : candidates)
      if (char_count(candidate.normalized) >= APP_MIN_NAME_IN_QUERY && contains(q, candidate.normalized))
        tier.push_back(&candidate);
  }
  if (tier.empty()) return fail_result(CODE_APP_NOT_FOUND);

  std::vector<std::string> names = distinct_names(tier);
  if (names.size() == 1) return tier.front()->app;
  if (names.size() > APP_MAX_CANDIDATES) names.resize(APP_MAX_CANDIDATES);
  return fail_result_with_data(CODE_APP_AMBIGUOUS, Json{{"candidates", std::move(names)}});
}

// A query that names a blocked program closely enough (at least half its normalised
// name) is refused as blocked rather than reported as unknown.
bool names_blocked_app(const std::vector<AppEntry>& apps, const std::string& q) {
  const std::size_t q_chars = char_count(q);
  for (const AppEntry& app : apps) {
    if (!is_blocked_app_id(app.id)) continue;
    const std::string normalized = normalize_name(app.name);
    if (normalized == q || (contains(normalized, q) && 2 * q_chars >= char_count(normalized))) return true;
  }
  return false;
}

}  // namespace

ActionResult action_list_apps(const ActionJob& job) {
  if (auto refused = ask_consent(job,
                                 tr("Lumva möchte die Liste deiner installierten Programme lesen.",
                                    "Lumva wants to read the list of your installed programs."),
                                 OfferAlways::Yes))
    return std::move(*refused);

  struct Named {
    std::string name;
    std::string sort_key;
  };
  std::vector<Named> named;
  for (AppEntry& app : list_installed_apps())
    if (!is_blocked_app_id(app.id)) named.push_back(Named{app.name, lower_full(app.name)});
  std::ranges::stable_sort(named, [](const Named& a, const Named& b) { return a.sort_key < b.sort_key; });

  Json names = Json::array();
  const std::string* previous = nullptr;
  for (const Named& entry : named) {
    if (previous && *previous == entry.name) continue;
    previous = &entry.name;
    if (names.size() == APP_LIST_MAX_NAMES) break;
    names.push_back(entry.name);
  }
  return done_result(Json{{"apps", std::move(names)}});
}

ActionResult action_open_app(const ActionJob& job, const Json& args) {
  const std::string_view wanted = arg_str(args, "app");
  const std::vector<AppEntry> apps = list_installed_apps();
  std::vector<Candidate> candidates;
  for (const AppEntry& app : apps)
    if (!is_blocked_app_id(app.id)) candidates.push_back(Candidate{app, normalize_name(app.name)});

  const std::string q = normalize_name(wanted);
  auto matched = match_app(candidates, q);
  if (auto* failed = std::get_if<ActionResult>(&matched)) {
    if (failed->detail == CODE_APP_NOT_FOUND && !q.empty() && names_blocked_app(apps, q))
      return fail_result(CODE_BLOCKED_APP);
    return std::move(*failed);
  }
  const AppEntry& app = std::get<AppEntry>(matched);

  if (auto refused =
          ask_consent(job, tr("Lumva möchte „" + app.name + "“ starten.", "Lumva wants to start “" + app.name + "”."),
                      OfferAlways::Yes))
    return std::move(*refused);

  if (!launch_installed_app(app.id)) return fail_result(CODE_START_FAILED);
  return done_result(Json{{"app", app.name}});
}

}  // namespace lumva
