// The volume commands of the "system" kind against real sound servers with a null
// sink: PipeWire with WirePlumber through wpctl, and PulseAudio through pactl. Each
// change is read back by the real tool.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "actions/system/system_controls.hpp"
#include "support/action_fixture.hpp"
#include "support/child_process.hpp"
#include "support/consent_script.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/fakes/sound_server.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;
using support::SinkState;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

ActionResult run_system(const ScriptedConsent& script, const Json& args) {
  return action_system(script.ask(support::action_job(support::fresh_state(), "system", "v1", args)), args);
}

// How a test puts the sink into its starting state and reads it back, with the
// server's own tool.
struct SinkTool {
  std::function<void(unsigned percent, bool muted)> set;
  std::function<std::optional<SinkState>()> read;
};

SinkTool wpctl_tool() {
  return {[](unsigned percent, bool muted) {
            char level[16];
            std::snprintf(level, sizeof level, "%u.%02u", percent / 100, percent % 100);
            ASSERT_TRUE(support::run_output({"/usr/bin/wpctl", "set-volume", "@DEFAULT_AUDIO_SINK@", level}));
            ASSERT_TRUE(support::run_output({"/usr/bin/wpctl", "set-mute", "@DEFAULT_AUDIO_SINK@", muted ? "1" : "0"}));
          },
          support::wpctl_sink_state};
}

SinkTool pactl_tool() {
  return {[](unsigned percent, bool muted) {
            ASSERT_TRUE(support::run_output(
                {"/usr/bin/pactl", "set-sink-volume", "@DEFAULT_SINK@", std::to_string(percent) + "%"}));
            ASSERT_TRUE(support::run_output({"/usr/bin/pactl", "set-sink-mute", "@DEFAULT_SINK@", muted ? "1" : "0"}));
          },
          support::pactl_sink_state};
}

struct VolumeCase {
  Json args;
  SinkState before;
  SinkState after;
};

const VolumeCase VOLUME_CASES[] = {
    {{{"command", "volume_set"}, {"percent", 40}}, {70, true}, {40, false}},
    {{{"command", "volume_set"}, {"percent", 0}}, {70, true}, {0, true}},
    {{{"command", "volume_set"}, {"percent", 0}}, {70, false}, {0, false}},
    {{{"command", "volume_set"}, {"percent", 150}}, {20, false}, {100, false}},
    {{{"command", "volume_set"}}, {70, false}, {30, false}},
    {{{"command", "volume_set"}, {"percent", 55.5}}, {70, false}, {30, false}},
    {{{"command", "volume_up"}}, {95, false}, {100, false}},
    {{{"command", "volume_up"}}, {150, false}, {100, false}},
    {{{"command", "volume_up"}}, {40, true}, {50, false}},
    {{{"command", "volume_down"}}, {3, false}, {0, false}},
    {{{"command", "volume_down"}}, {150, false}, {100, false}},
    {{{"command", "volume_up"}, {"amount", 0}}, {50, false}, {52, false}},
    {{{"command", "volume_up"}, {"amount", 50}}, {50, false}, {70, false}},
    {{{"command", "volume_down"}, {"amount", 3}}, {50, false}, {44, false}},
    {{{"command", "volume_down"}, {"amount", 3.0}}, {50, false}, {44, false}},
    {{{"command", "volume_up"}, {"amount", -3}}, {50, false}, {60, false}},
    {{{"command", "volume_up"}, {"amount", 2.5}}, {50, false}, {60, false}},
    {{{"command", "volume_up"}, {"amount", "7"}}, {50, false}, {60, false}},
    {{{"command", "mute"}}, {50, false}, {50, true}},
    {{{"command", "mute"}}, {50, true}, {50, false}},
};

void check_volume_cases(const SinkTool& tool) {
  ScriptedConsent script({}, Reply::button(0));
  for (const VolumeCase& c : VOLUME_CASES) {
    tool.set(c.before.percent, c.before.muted);
    const auto before = tool.read();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->percent, c.before.percent);
    const ActionResult result = run_system(script, c.args);
    EXPECT_EQ(result.status, "done") << c.args.dump() << " " << result.detail;
    EXPECT_TRUE(result.data->is_null());
    const auto after = tool.read();
    ASSERT_TRUE(after) << c.args.dump();
    EXPECT_EQ(after->percent, c.after.percent) << c.args.dump() << " from " << c.before.percent;
    EXPECT_EQ(after->muted, c.after.muted) << c.args.dump() << " from " << c.before.percent;
  }
}

TEST(SystemVolume, WpctlOnPipeWire) {
  support::FakePrograms programs;
  programs.link("wpctl", "/usr/bin/wpctl");  // pactl is not found, so it cannot help out
  const auto server = support::SoundServer::start_pipewire();
  ASSERT_TRUE(server);
  check_volume_cases(wpctl_tool());
}

TEST(SystemVolume, PactlOnPulseAudioWhenWpctlIsMissing) {
  support::FakePrograms programs;
  programs.link("pactl", "/usr/bin/pactl");
  const auto server = support::SoundServer::start_pulseaudio();
  ASSERT_TRUE(server);
  check_volume_cases(pactl_tool());
}

TEST(SystemVolume, PactlTakesOverWhenWpctlFindsNoPipeWire) {
  support::FakePrograms programs;
  programs.link("wpctl", "/usr/bin/wpctl");
  programs.link("pactl", "/usr/bin/pactl");
  const auto server = support::SoundServer::start_pulseaudio();
  ASSERT_TRUE(server);
  ScriptedConsent script({}, Reply::button(0));
  pactl_tool().set(20, true);
  EXPECT_EQ(run_system(script, Json{{"command", "volume_up"}}).status, "done");
  const auto after = support::pactl_sink_state();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->percent, 30u);
  EXPECT_FALSE(after->muted);
}

TEST(SystemVolume, NoSoundServerFails) {
  support::FakePrograms programs;
  programs.link("wpctl", "/usr/bin/wpctl");
  programs.link("pactl", "/usr/bin/pactl");
  ScriptedConsent script({}, Reply::button(0));
  for (const char* command : {"volume_up", "volume_down", "volume_set", "mute"}) {
    const ActionResult result = run_system(script, Json{{"command", command}});
    EXPECT_EQ(result.status, "failed") << command;
    EXPECT_EQ(result.detail, "system_failed") << command;
  }
}

}  // namespace
