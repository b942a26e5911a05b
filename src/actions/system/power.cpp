#include "actions/system/power.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/arg_number.hpp"
#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/dbus.hpp"

namespace lumva {
namespace {

constexpr std::uint64_t MINUTES_DEFAULT = 1;
constexpr std::uint64_t MINUTES_MAX = 240;
// "Now" would give no time to save work, so 0 minutes still leaves half a minute.
constexpr std::uint64_t ZERO_MINUTES_DELAY_SECONDS = 30;

enum class PowerCommand { Shutdown, Restart, Sleep, Cancel };

std::optional<PowerCommand> power_command(std::string_view name) {
  if (name == "shutdown") return PowerCommand::Shutdown;
  if (name == "restart") return PowerCommand::Restart;
  if (name == "sleep") return PowerCommand::Sleep;
  if (name == "cancel") return PowerCommand::Cancel;
  return std::nullopt;
}

std::uint64_t read_minutes(const Json& args) {
  const auto minutes = arg_whole_number(args, "minutes");
  return minutes ? std::min(*minutes, MINUTES_MAX) : MINUTES_DEFAULT;
}

std::uint64_t delay_seconds(std::uint64_t minutes) { return minutes == 0 ? ZERO_MINUTES_DELAY_SECONDS : minutes * 60; }

std::string time_text(std::uint64_t minutes) {
  if (minutes == 0) return tr("in 30 Sekunden", "in 30 seconds");
  if (minutes == 1) return tr("in 1 Minute", "in 1 minute");
  const std::string n = std::to_string(minutes);
  return tr("in " + n + " Minuten", "in " + n + " minutes");
}

std::string question_for(PowerCommand command, std::uint64_t minutes) {
  const std::string when = time_text(minutes);
  const std::string warning = tr("Ungespeicherte Arbeit in offenen Programmen kann dabei verloren gehen.",
                                 "Unsaved work in open programs can be lost.");
  switch (command) {
    case PowerCommand::Shutdown:
      return tr("Lumva möchte den PC " + when + " herunterfahren.\n\n" + warning,
                "Lumva wants to shut down the PC " + when + ".\n\n" + warning);
    case PowerCommand::Restart:
      return tr("Lumva möchte den PC " + when + " neu starten.\n\n" + warning,
                "Lumva wants to restart the PC " + when + ".\n\n" + warning);
    case PowerCommand::Sleep:
      return tr("Lumva möchte den PC in den Energiesparmodus versetzen.", "Lumva wants to put the PC to sleep.");
    case PowerCommand::Cancel:
      break;
  }
  return tr("Lumva möchte das geplante Herunterfahren bzw. den Neustart abbrechen.",
            "Lumva wants to cancel the planned shutdown or restart.");
}

// Wall-clock microseconds since the Unix epoch, as logind's ScheduleShutdown wants them.
std::uint64_t wall_clock_microseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::floor<std::chrono::microseconds>(since_epoch).count());
}

bool schedule_shutdown(const char* type, std::uint64_t delay) {
  const std::uint64_t when = wall_clock_microseconds() + delay * 1'000'000;
  return static_cast<bool>(desktop::login1_call("ScheduleShutdown", g_variant_new("(st)", type, guint64{when})));
}

// logind answers false when nothing was planned; that is no success.
bool cancel_scheduled_shutdown() {
  auto reply = desktop::login1_call("CancelScheduledShutdown");
  if (!reply || !g_variant_is_of_type(reply->get(), G_VARIANT_TYPE_TUPLE) || g_variant_n_children(reply->get()) == 0)
    return false;
  auto first = glib::adopt_gref(g_variant_get_child_value(reply->get(), 0));
  return g_variant_is_of_type(first.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(first.get());
}

bool carry_out(PowerCommand command, std::uint64_t delay) {
  switch (command) {
    case PowerCommand::Shutdown:
      return schedule_shutdown("poweroff", delay);
    case PowerCommand::Restart:
      return schedule_shutdown("reboot", delay);
    case PowerCommand::Sleep:
      return static_cast<bool>(desktop::login1_call("Suspend", g_variant_new("(b)", FALSE)));
    case PowerCommand::Cancel:
      break;
  }
  return cancel_scheduled_shutdown();
}

}  // namespace

ActionResult action_power(const ActionJob& job, const Json& args) {
  const std::string_view name = arg_str(args, "command");
  const std::uint64_t minutes = read_minutes(args);
  const auto command = power_command(name);
  if (!command) return unsupported_result("unknown command ", name);

  // "Always allow" is never offered for this kind, whatever is passed here.
  if (auto refused = ask_consent(job, question_for(*command, minutes), OfferAlways::No)) return std::move(*refused);

  const bool delayed = *command == PowerCommand::Shutdown || *command == PowerCommand::Restart;
  const std::uint64_t delay = delayed ? delay_seconds(minutes) : 0;
  if (!carry_out(*command, delay)) return fail_result(CODE_POWER_FAILED);
  return done_result(Json{{"seconds", delay}});
}

}  // namespace lumva
