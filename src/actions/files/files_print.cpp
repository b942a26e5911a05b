#include "actions/files/files_print.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "actions/consent.hpp"
#include "actions/files/file_types.hpp"
#include "actions/files/openable_file.hpp"
#include "actions/places.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/programs.hpp"

namespace fs = std::filesystem;

namespace lumva {
namespace {

struct PrintCommand {
  std::string program;
  std::vector<std::string> arguments;
};

std::optional<PrintCommand> print_command(const fs::path& target) {
  const std::string extension = file_extension(target);
  if (std::find(SPOOLER_PRINT_TYPES.begin(), SPOOLER_PRINT_TYPES.end(), extension) != SPOOLER_PRINT_TYPES.end()) {
    if (auto lp = desktop::find_program("lp")) return PrintCommand{std::move(*lp), {"--", target.native()}};
    return std::nullopt;
  }
  auto office = desktop::find_program("soffice");
  if (!office) office = desktop::find_program("libreoffice");
  // The target is absolute, so the office suite cannot take it for an option.
  if (office) return PrintCommand{std::move(*office), {"--headless", "-p", target.native()}};
  return std::nullopt;
}

}  // namespace

ActionResult action_print_file(const ActionJob& job, const Json& args) {
  auto pinned = resolve_openable_file(args);
  if (!pinned) return std::move(pinned.error());
  const ResolvedPath& resolved = pinned->resolved();

  std::string question = tr("Lumva möchte „" + resolved.display + "“ auf dem Standarddrucker drucken.",
                            "Lumva wants to print “" + resolved.display + "” on the default printer.");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::No)) return std::move(*refused);

  // The print program gets a name, not a descriptor: checked once more right before.
  if (auto moved = pinned->recheck(CODE_PRINT_FAILED)) return std::move(*moved);
  const auto command = print_command(resolved.target);
  if (!command) return fail_result(CODE_PRINT_FAILED);
  desktop::Command run = desktop::new_command(command->program);
  run.args(command->arguments).stdout_to(desktop::Stream::Null).stderr_to(desktop::Stream::Null);
  const auto finished = run.run(PRINT_JOB_BOUND);
  if (!finished || !finished->succeeded()) return fail_result(CODE_PRINT_FAILED);
  return done_result(Json());
}

}  // namespace lumva
