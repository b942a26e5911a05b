#include "actions/dispatch.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "actions/files_create.hpp"
#include "actions/files_find.hpp"
#include "actions/files_list.hpp"
#include "actions/files_open.hpp"
#include "actions/files_print.hpp"
#include "actions/files_read.hpp"
#include "actions/files_rename.hpp"
#include "actions/files_trash.hpp"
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
    {"open_file", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_open_file(job, args);
     }},
    {"open_folder", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_open_folder(job, args);
     }},
    {"print_file", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_print_file(job, args);
     }},
    {"read_file", [](const ActionJob& job, std::string_view id, const Json& args) {
       return action_read_file(job, id, args);
     }},
    {"create_folder", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_create_folder(job, args);
     }},
    {"rename", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_rename(job, args);
     }},
    {"trash_file", [](const ActionJob& job, std::string_view, const Json& args) {
       return action_trash_file(job, args);
     }},
    {"copy_file", not_built},  // action_copy_move, move flag false
    {"move_file", not_built},  // action_copy_move, move flag true
    {"upload_to_cloud", not_built},
    {"download_from_cloud", not_built},
    {"screenshot", not_built},
    {"window", not_built},
    {"list_windows", not_built},
    {"clipboard_set", not_built},
    {"clipboard_get", not_built},
    {"system", not_built},
    {"power", not_built},
    {"open_settings", not_built},
    {"system_info", not_built},
    {"security_check", not_built},
    {"list_apps", not_built},
    {"open_app", not_built},
    {"open_url", not_built},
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
