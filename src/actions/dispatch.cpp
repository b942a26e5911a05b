#include "actions/dispatch.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "actions/clipboard.hpp"
#include "actions/files_find.hpp"
#include "actions/files_list.hpp"
#include "actions/open_url.hpp"
#include "actions/programs.hpp"
#include "actions/results.hpp"
#include "main/action_kinds.hpp"
#include "main/store.hpp"

namespace lumva {
namespace {

using Executor = ActionResult (*)(const ActionJob& job, std::string_view id, const Json& args);

struct Route {
  std::string_view kind;
  Executor executor;
};

// Kinds whose executor does not exist yet. Fails without asking, so nothing
// claims to have run; each entry goes when its executor arrives.
ActionResult not_built(const ActionJob&, std::string_view, const Json&) { return fail_result("not_built"); }

const std::array<Route, 26> ROUTES = {{
    {"find_files", [](const ActionJob& job, std::string_view id, const Json& args) {
       return action_find_files(job, id, args);
     }},
    {"list_folder", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_list_folder(job, args);
     }},
    {"open_file", not_built},
    {"open_folder", not_built},
    {"print_file", not_built},
    {"read_file", not_built},
    {"create_folder", not_built},
    {"rename", not_built},
    {"trash_file", not_built},
    {"copy_file", not_built},  // action_copy_move, move flag false
    {"move_file", not_built},  // action_copy_move, move flag true
    {"upload_to_cloud", not_built},
    {"download_from_cloud", not_built},
    {"screenshot", not_built},
    {"window", not_built},
    {"list_windows", not_built},
    {"clipboard_set", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_clipboard_set(job, args);
     }},
    {"clipboard_get", [](const ActionJob& job, std::string_view, const Json&) { return action_clipboard_get(job); }},
    {"system", not_built},
    {"power", not_built},
    {"open_settings", not_built},
    {"system_info", not_built},
    {"security_check", not_built},
    {"list_apps", [](const ActionJob& job, std::string_view, const Json&) { return action_list_apps(job); }},
    {"open_app", [](const ActionJob& job, std::string_view, const Json& args) { return action_open_app(job, args); }},
    {"open_url", [](const ActionJob& job, std::string_view, const Json& args) { return action_open_url(job, args); }},
}};

}  // namespace

ActionResult dispatch_action(const ActionJob& job, std::string_view id, std::string_view kind,
                             const Json& args) {
  try {
    // Before the name is even recognised, so "off" refuses unknown kinds too.
    if (permission_mode(job.app_handle, kind) == MODE_OFF) return fail_result(CODE_DISABLED);
    for (const Route& route : ROUTES)
      if (route.kind == kind) return route.executor(job, id, args);
    return unsupported_result("unknown action ", kind);
  } catch (...) {
    return fail_result(CODE_CRASHED);
  }
}

}  // namespace lumva
