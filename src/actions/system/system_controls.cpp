#include "actions/system/system_controls.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/arg_number.hpp"
#include "actions/consent.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/color_scheme.hpp"
#include "linux/media_player.hpp"
#include "linux/screen_lock.hpp"
#include "linux/volume.hpp"

namespace lumva {
namespace {

constexpr std::uint64_t AMOUNT_DEFAULT = 5;
constexpr std::uint64_t AMOUNT_MIN = 1;
constexpr std::uint64_t AMOUNT_MAX = 10;
constexpr std::uint64_t PERCENT_DEFAULT = 30;
constexpr std::uint64_t PERCENT_MAX = 100;

struct Levels {
  unsigned amount;
  unsigned percent;
};

struct SystemCommand {
  std::string_view name;
  std::string_view verb_de;  // empty for volume_set, which has its own question
  std::string_view verb_en;
  std::function<bool(const Levels&)> work;
};

const std::array<SystemCommand, 10> SYSTEM_COMMANDS = {{
    {"lock", "den PC sperren", "lock the PC", [](const Levels&) { return desktop::lock_screen(); }},
    {"mute", "den Ton aus- oder einschalten", "mute or unmute the sound",
     [](const Levels&) { return desktop::toggle_mute(); }},
    {"volume_up", "lauter stellen", "turn the volume up",
     [](const Levels& l) { return desktop::step_volume(desktop::VolumeStep::Up, l.amount); }},
    {"volume_down", "leiser stellen", "turn the volume down",
     [](const Levels& l) { return desktop::step_volume(desktop::VolumeStep::Down, l.amount); }},
    {"volume_set", "", "", [](const Levels& l) { return desktop::set_volume(l.percent); }},
    {"dark_mode", "den dunklen Modus einschalten", "switch to dark mode",
     [](const Levels&) { return desktop::set_color_scheme(desktop::ColorScheme::Dark); }},
    {"light_mode", "den hellen Modus einschalten", "switch to light mode",
     [](const Levels&) { return desktop::set_color_scheme(desktop::ColorScheme::Light); }},
    {"play_pause", "die Wiedergabe starten oder pausieren", "play or pause the playback",
     [](const Levels&) { return desktop::media_player_command("PlayPause"); }},
    {"next_track", "zum nächsten Titel springen", "skip to the next track",
     [](const Levels&) { return desktop::media_player_command("Next"); }},
    {"previous_track", "zum vorherigen Titel springen", "go back to the previous track",
     [](const Levels&) { return desktop::media_player_command("Previous"); }},
}};

unsigned read_amount(const Json& args) {
  const auto amount = arg_whole_number(args, "amount");
  return static_cast<unsigned>(amount ? std::clamp(*amount, AMOUNT_MIN, AMOUNT_MAX) : AMOUNT_DEFAULT);
}

unsigned read_percent(const Json& args) {
  const auto percent = arg_whole_number(args, "percent");
  return static_cast<unsigned>(percent ? std::min(*percent, PERCENT_MAX) : PERCENT_DEFAULT);
}

std::string question_for(const SystemCommand& command, unsigned percent) {
  if (command.verb_en.empty()) {
    const std::string level = std::to_string(percent);
    return tr("Lumva möchte die Lautstärke auf " + level + " % stellen.",
              "Lumva wants to set the volume to " + level + " %.");
  }
  return tr("Lumva möchte " + std::string(command.verb_de) + ".",
            "Lumva wants to " + std::string(command.verb_en) + ".");
}

}  // namespace

ActionResult action_system(const ActionJob& job, const Json& args) {
  const std::string_view name = arg_str(args, "command");
  const unsigned amount = read_amount(args);
  const auto command = std::find_if(SYSTEM_COMMANDS.begin(), SYSTEM_COMMANDS.end(),
                                    [&](const SystemCommand& c) { return c.name == name; });
  if (command == SYSTEM_COMMANDS.end()) return unsupported_result("unknown command ", name);
  const unsigned percent = read_percent(args);

  if (auto refused = ask_consent(job, question_for(*command, percent), OfferAlways::Yes)) return std::move(*refused);
  if (!command->work(Levels{amount, percent})) return fail_result(CODE_SYSTEM_FAILED);
  return done_result(Json());
}

}  // namespace lumva
